# The Windows build's tests under Wine (preset "windows").
#
# Every test runs in the build's own Wine prefix (build/windows/wine), made by
# the first run, in a Russian locale: the texts Windows itself supplies (error
# texts, the failed-call report's system part) then read as on the Russian
# Windows our users have. One wineserver serves the whole ctest run: the
# fixture "wine" starts it before the first test and ends it after the last.

set(TRASSANT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
# The reader the tests hold the track files to: this machine's gpsbabel, which
# Wine starts as it starts its own programs.
find_program(TRASSANT_GPSBABEL gpsbabel)
set(TRASSANT_WINE_ENVIRONMENT
  "WINEPREFIX=${TRASSANT_WINE_PREFIX}"
  "WINEDEBUG=-all"
  # No prompts for the .NET and HTML engines, which nothing here uses.
  "WINEDLLOVERRIDES=mscoree,mshtml="
  "LANG=ru_RU.UTF-8"
  "LC_ALL=ru_RU.UTF-8"
  "TRASSANT_WINE=${CMAKE_CROSSCOMPILING_EMULATOR}"
  "TRASSANT_WINESERVER=${TRASSANT_WINESERVER}"
  # Wine's notification area never says a balloon was seen: a failed nightly
  # run would keep its balloon the whole 30 seconds before it ends.
  "TRASSANT_NOTICE_WAIT_MS=500"
  "TRASSANT_GPSBABEL=${TRASSANT_GPSBABEL}")

add_test(NAME wine_up COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh up)
add_test(NAME wine_down COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh down)
set_tests_properties(wine_up PROPERTIES FIXTURES_SETUP wine TIMEOUT 300
  ENVIRONMENT "${TRASSANT_WINE_ENVIRONMENT}")
set_tests_properties(wine_down PROPERTIES FIXTURES_CLEANUP wine
  ENVIRONMENT "${TRASSANT_WINE_ENVIRONMENT}")

# trassant_wine_test(name [ENVIRONMENT var=value ...]): the test runs in the
# prefix, inside the run's wineserver, with Wine's settings and its own.
function(trassant_wine_test name)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine
    ENVIRONMENT "${TRASSANT_WINE_ENVIRONMENT};${ARG_ENVIRONMENT}")
endfunction()

# GoogleTest from Debian's sources (no MinGW build of it is packaged); it makes
# the same GTest:: targets the Linux build gets from find_package(GTest).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
