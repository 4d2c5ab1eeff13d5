# Read by ctest before it lists and runs the tests: a caller without a runtime folder of its own (a
# console, a container, a CI runner) gets the private one that ./run and ./test make
# (scripts/env.sh), so that Qt in the tests and in their listing has the folder it expects.
if("$ENV{XDG_RUNTIME_DIR}" STREQUAL "")
  execute_process(COMMAND bash -c "JOBS=1; source \"$0\" && printf %s \"$XDG_RUNTIME_DIR\""
      "${CMAKE_CURRENT_LIST_DIR}/../scripts/env.sh"
    OUTPUT_VARIABLE runtime_dir RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND NOT runtime_dir STREQUAL "")
    set(ENV{XDG_RUNTIME_DIR} "${runtime_dir}")
  endif()
endif()
