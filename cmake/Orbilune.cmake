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
  target_include_directories(${target} PUBLIC ${ORBILUNE_BACKEND_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  orbilune_warnings(${target})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_DEPS}
                          GTest::gtest_main GTest::gmock)
    orbilune_warnings(${target}_test)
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
