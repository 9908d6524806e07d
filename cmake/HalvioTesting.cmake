# halvio_add_gtest(NAME <exe> SOURCES <files...> LIBS <targets...> [GUI] [SERIAL] [LABELS <labels...>])
# Builds one GoogleTest program and registers each of its cases with CTest. GUI programs get a
# QApplication (they need a display: scripts/test starts Xvfb); the others a QCoreApplication.
# SERIAL programs measure real time (sound played through SDL's disk driver): their cases run
# while no other test runs, so that a loaded machine does not make them late.
function(halvio_add_gtest)
  cmake_parse_arguments(T "GUI;SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT HALVIO_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE halvio_test_main_gui)
    set(default_label gui)
  else()
    target_link_libraries(${T_NAME} PRIVATE halvio_test_main_core)
    set(default_label unit)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS ${default_label})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial}
               ENVIRONMENT "HALVIO_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR};HALVIO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

include(GoogleTest)
