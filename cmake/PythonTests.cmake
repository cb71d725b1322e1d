# One ctest entry per test class of a Python unittest module, the classes found in the module
# itself (tests/tools/testclasses.py), as gtest_add_tests finds C++ tests: a class added there runs
# without being listed here. Entries are named PREFIX.CLASS and run with Debian's Python from the
# module's folder, after RUNNER (such as dbus-run-session --) where one is given.
function(quenvar_python_tests prefix module)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "ENVIRONMENT;LABELS;RUNNER")
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${module}.py)
  execute_process(
    COMMAND /usr/bin/python3 -B ${PROJECT_SOURCE_DIR}/tests/tools/testclasses.py ${source}
    OUTPUT_VARIABLE classes OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  string(REPLACE "\n" ";" classes "${classes}")
  if(NOT classes)
    message(FATAL_ERROR "${source} holds no test class")
  endif()
  foreach(class IN LISTS classes)
    add_test(NAME ${prefix}.${class}
             COMMAND ${arg_RUNNER} /usr/bin/python3 -B -m unittest -v ${module}.${class}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${prefix}.${class} PROPERTIES
      TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${arg_ENVIRONMENT}")
    if(arg_LABELS)
      set_tests_properties(${prefix}.${class} PROPERTIES LABELS "${arg_LABELS}")
    endif()
  endforeach()
endfunction()
