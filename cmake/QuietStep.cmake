# Runs one build-time command and keeps its output back unless it fails, so that a build shows
# its progress lines and nothing else. Qt programs among these commands get a runtime folder of
# their own when the shell has none: Qt would otherwise say that it picked one, at every start.
#
# usage: cmake -DRUNTIME_DIR=<folder> -P QuietStep.cmake <command> [<argument>...]

# The command's words follow this script's path on cmake's command line.
set(command "")
set(first -1)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(first EQUAL -1 AND CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR first "${i} + 2")
  elseif(NOT first EQUAL -1 AND i GREATER_EQUAL first)
    string(REPLACE ";" "\\;" word "${CMAKE_ARGV${i}}")  # one word, not a list
    list(APPEND command "${word}")
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "QuietStep.cmake: no command given")
endif()

if("$ENV{XDG_RUNTIME_DIR}" STREQUAL "" AND DEFINED RUNTIME_DIR)
  file(MAKE_DIRECTORY "${RUNTIME_DIR}")
  file(CHMOD "${RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(ENV{XDG_RUNTIME_DIR} "${RUNTIME_DIR}")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  list(JOIN command " " shown)
  message("${output}")
  message(FATAL_ERROR "${shown}: ${result}")
endif()
