# One static library per source directory; tests in <dir>/tests/ become <target>_test.
#
# orbilune_library(<target>
#   [PUBLIC deps...] [PRIVATE deps...] [TEST_DEPS deps...] [PCH headers...])
function(orbilune_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;TEST_DEPS;PCH" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${target} STATIC ${srcs})
  orbilune_unity_libs(${target})
  target_include_directories(${target} PUBLIC ${ORBILUNE_BACKEND_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  orbilune_warnings(${target})
  # Making a precompiled header costs about what parsing its headers costs
  # three or four units: in fewer the units parse them.
  list(LENGTH srcs nsrcs)
  if(ARG_PCH AND (NOT ORBILUNE_UNITY_LIBS OR nsrcs GREATER 24))
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_DEPS}
                          GTest::gtest_main GTest::gmock)
    orbilune_test_code(${target}_test)
    gtest_discover_tests(${target}_test
      PROPERTIES LABELS unit TIMEOUT 300
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

function(orbilune_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(ORBILUNE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Test code (unit tests, the harness, e2e tests) outside a Debug build: -Og
# and line tables only. A test file costs 2 to 3 times as long at -O2 -g,
# while the code it tests keeps the build type's flags. -pthread on all of
# it, because some packages' flags bring it (and _REENTRANT) to a few
# targets, and the shared precompiled header is refused where that differs.
option(ORBILUNE_LIGHT_TEST_BUILD "Compile test code with -Og -g1 outside Debug builds" ON)
set(ORBILUNE_TEST_OPTIONS -pthread)
if(ORBILUNE_LIGHT_TEST_BUILD)
  list(APPEND ORBILUNE_TEST_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-Og;-g1>")
endif()

# Test files compiled eight to a unit: most of a test file's time goes to
# what it shares with the others (headers, and the GoogleTest, gmock and
# JSON templates each file instantiated and compiled again).
option(ORBILUNE_UNITY_TESTS "Compile test code in unity units of 8 files" ON)

# Warnings, the test options, the shared test header and the unity units:
# for every test executable or test-only library not made by
# orbilune_library. A file that cannot share a unit (names it defines clash
# with another file's) sets SKIP_UNITY_BUILD_INCLUSION where its target is made.
function(orbilune_test_code target)
  orbilune_warnings(${target})
  target_compile_options(${target} PRIVATE ${ORBILUNE_TEST_OPTIONS})
  orbilune_reuse_pch(${target} orbilune_test_pch)
  orbilune_unity_tests(${target})
endfunction()

# Library code in units of eight too: the files of a library share most of
# their headers, and at -O2 the templates each instantiated cost as much as
# parsing them. The same rule as for test code: no two files of a library
# define one name at file scope.
option(ORBILUNE_UNITY_LIBS "Compile library code in unity units of 8 files" ON)

function(orbilune_unity_libs target)
  if(ORBILUNE_UNITY_LIBS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

function(orbilune_unity_tests target)
  if(ORBILUNE_UNITY_TESTS)
    orbilune_unity_libs(${target})
  endif()
endfunction()

# One precompiled header for all test code: it is only valid with the flags
# it was built with, which test code shares. Libraries keep their own (PCH):
# one shared by all of them paid less than it cost to load in small files.
function(orbilune_pch_targets)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/orbilune_test_pch.cpp)
  file(WRITE ${src} "")
  add_library(orbilune_test_pch OBJECT ${src})
  target_link_libraries(orbilune_test_pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
  orbilune_warnings(orbilune_test_pch)
  target_compile_options(orbilune_test_pch PRIVATE ${ORBILUNE_TEST_OPTIONS})
  target_precompile_headers(orbilune_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
    <algorithm> <chrono> <cstdint> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
    <sstream> <string> <string_view> <thread> <utility> <variant> <vector>)
endfunction()

function(orbilune_reuse_pch target from)
  if(TARGET ${from})
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# mold, else lld, else the default linker.
function(orbilune_fast_linker)
  include(CheckLinkerFlag)
  foreach(ld mold lld)
    check_linker_flag(CXX -fuse-ld=${ld} ORBILUNE_HAVE_LD_${ld})
    if(ORBILUNE_HAVE_LD_${ld})
      add_link_options(-fuse-ld=${ld})
      message(STATUS "Linker: ${ld}")
      return()
    endif()
  endforeach()
endfunction()
