# add_unit_test(<name> SOURCES ... [LIBS ...] [NETNS] [QT] [X11] [X11WM] [DRIVEN] [TEST_PREFIX <p>])
# TEST_PREFIX: put before each test's name, for an executable whose tests another one has too (ctest
# tells tests apart by name: the last test, TempFolder.LeftAsFound, waits only for one of a pair).
# QT: the test gets a QApplication on the offscreen platform (tests/support/QtTestMain.cpp).
# NETNS: the test runs inside a private network namespace with only loopback up.
# X11: the test runs on a virtual X server of its own with the xcb platform (tests/x11-run).
# X11WM: the same with a window manager on that server (tests/x11-run --wm).
# DRIVEN: a virtual X server and a D-Bus session for a program that the test starts as a process
# and drives from outside (tests/support/DrivenProgram.h).
#
# Every test runs with a temp folder of its own (TMPDIR), made under the build folder, and a runtime
# folder of its own (XDG_RUNTIME_DIR), both removed at its end (tests/own-temp). ctest itself runs
# with TMPDIR set to a folder of the build's, which stands in for the caller's (the caller's own is named in TESTS_CALLER_TMPDIR), so that a test that does not
# get its own folder shows there. Every test needs the fixture CallerTemp, whose two tests look at
# both before the first test and after the last (tests/temp-check, tests/CMakeLists.txt).
set(OWN_TEMP_ROOT ${CMAKE_BINARY_DIR}/test-temp/own)
set(OWN_TEMP ${CMAKE_SOURCE_DIR}/tests/own-temp ${OWN_TEMP_ROOT})
set(TESTS_TMPDIR ${CMAKE_BINARY_DIR}/test-temp/caller)
file(MAKE_DIRECTORY ${TESTS_TMPDIR})
file(WRITE ${CMAKE_BINARY_DIR}/ctest-temp.cmake "set(tests_tmpdir \"${TESTS_TMPDIR}\")\n")
file(APPEND ${CMAKE_BINARY_DIR}/ctest-temp.cmake [=[
if(NOT "$ENV{TMPDIR}" STREQUAL "${tests_tmpdir}")
  set(ENV{TESTS_CALLER_TMPDIR} "$ENV{TMPDIR}")
endif()
file(MAKE_DIRECTORY "${tests_tmpdir}")
set(ENV{TMPDIR} "${tests_tmpdir}")
]=])

# add_own_temp_test(<name> <command> [args...]): an add_test whose command gets the same.
function(add_own_temp_test name)
  add_test(NAME ${name} COMMAND ${OWN_TEMP} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED CallerTemp)
endfunction()

function(add_unit_test name)
  cmake_parse_arguments(T "NETNS;QT;X11;X11WM;DRIVEN" "TEST_PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE test_support_qt ${T_LIBS} GTest::gtest GTest::gmock Qt6::Widgets)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # The wrappers chain: NETNS with X11WM runs the X server and the window manager inside the namespace.
  set(emulator ${OWN_TEMP})
  if(T_NETNS)
    list(APPEND emulator ${CMAKE_SOURCE_DIR}/tests/netns-run)
  endif()
  if(T_X11)
    list(APPEND emulator ${CMAKE_SOURCE_DIR}/tests/x11-run)
  endif()
  if(T_X11WM)
    list(APPEND emulator ${CMAKE_SOURCE_DIR}/tests/x11-run --wm)
  endif()
  if(T_DRIVEN)
    list(APPEND emulator ${CMAKE_SOURCE_DIR}/scripts/xvfb-session)
    target_compile_definitions(${name} PRIVATE UI_DRIVER="${CMAKE_SOURCE_DIR}/scripts/ui-driver.py")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  # The locale is the caller's: the suite passes under any LANG (./test runs it under a comma one too).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_TEST_PREFIX}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 FIXTURES_REQUIRED CallerTemp)
endfunction()
# The tests' runtime folder comes from ctest's own environment (cmake/ctest-env.cmake), for their
# listing as well as their runs.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_SOURCE_DIR}/cmake/ctest-env.cmake)
# After it (the runtime folder comes from the caller's temp folder): the tests' TMPDIR, above.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/ctest-temp.cmake)
