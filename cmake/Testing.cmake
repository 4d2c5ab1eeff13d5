# add_unit_test(<name> SOURCES ... [LIBS ...] [NETNS] [QT])
# QT: the test gets a QApplication on the offscreen platform (tests/support/QtTestMain.cpp).
# NETNS: the test runs inside a private network namespace with only loopback up.
# X11: the test runs on a virtual X server of its own with the xcb platform (tests/x11-run).
# X11WM: the same with a window manager on that server (tests/x11-run --wm).
# DRIVEN: a virtual X server and a D-Bus session for a program that the test starts as a process
# and drives from outside (tests/support/DrivenProgram.h).
function(add_unit_test name)
  cmake_parse_arguments(T "NETNS;QT;X11;X11WM;DRIVEN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE test_support_qt ${T_LIBS} GTest::gtest GTest::gmock Qt6::Widgets)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # The wrappers chain: NETNS with X11WM runs the X server and the window manager inside the namespace.
  set(emulator "")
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
  if(emulator)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  endif()
  # The locale is the caller's: the suite passes under any LANG (./test runs it under a comma one too).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
# The tests' runtime folder comes from ctest's own environment (cmake/ctest-env.cmake), for their
# listing as well as their runs.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_SOURCE_DIR}/cmake/ctest-env.cmake)
