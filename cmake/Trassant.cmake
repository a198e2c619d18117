# Helpers shared by the folders' CMakeLists.

# trassant_library(name SOURCES ... [DEPS ...]): one static library per folder,
# include root is the project root so code says #include "platform/rtl/DateTime.h".
function(trassant_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# trassant_program(target): what every program of the build carries. On
# Windows, the manifest that makes UTF-8 the program's "ANSI" code page
# (cmake/windows/program.manifest); nothing on Linux.
function(trassant_program target)
  if(NOT WIN32)
    return()
  endif()
  set(manifest ${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest)
  set(rc ${CMAKE_BINARY_DIR}/windows/program.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${rc})
endfunction()

# trassant_gtest(name SOURCES ... DEPS ... [BUS] [GUI] [LABELS ...])
#   BUS: the test runs on a private session bus of its own (dbus-run-session
#        with the build's bus configuration, whose service folder lets the bus
#        start trassant-host on demand).
#   GUI: the test runs on Qt's offscreen platform.
function(trassant_gtest name)
  cmake_parse_arguments(ARG "BUS;GUI" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  trassant_program(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(cmd $<TARGET_FILE:${name}>)
  if(WIN32)
    # Named as a target, the program is run through CMAKE_CROSSCOMPILING_EMULATOR.
    set(cmd ${name})
  endif()
  # On Windows the build's Wine prefix keeps a test from the machine's objects.
  if(ARG_BUS AND NOT WIN32)
    set(cmd dbus-run-session --config-file=${TRASSANT_TEST_BUS_CONFIG} -- ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set(env "")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env "TRASSANT_BUILD_DIR=${CMAKE_BINARY_DIR}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(WIN32)
    trassant_wine_test(${name} ENVIRONMENT "${env}")
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
