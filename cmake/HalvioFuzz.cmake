# halvio_add_fuzzer(NAME <exe> SOURCES <files...> [LIBS <targets...>] [INCLUDE_SOURCE_ROOT])
# Builds one libFuzzer program (clang only) and adds it to the halvio_fuzz target. The libraries it
# links carry coverage only when the whole build is compiled with -fsanitize=fuzzer-no-link, as
# scripts/fuzz configures it; INCLUDE_SOURCE_ROOT lets a target compile a single file of a library
# it does not link (the include roots hold only linked libraries' headers).
function(halvio_add_fuzzer)
  cmake_parse_arguments(F "INCLUDE_SOURCE_ROOT" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_INCLUDE_SOURCE_ROOT)
    target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  endif()
  if(NOT TARGET halvio_fuzz)
    add_custom_target(halvio_fuzz)
  endif()
  add_dependencies(halvio_fuzz ${F_NAME})
endfunction()
