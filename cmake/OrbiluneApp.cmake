# The desktop app's libraries: one static library per directory, compiled as
# position-independent code because they all end up in the orbilune_app
# shared library. Qt's moc runs on every source and header of the directory.
#
# orbilune_app_library(<target>
#   [PUBLIC deps...] [PRIVATE deps...] [TEST_DEPS deps...] [TEST_LOCKS locks...]
#   [PCH headers...] [TEST_PCH headers...])
#
# PCH: the library's own precompiled header (the Qt and JSON headers most of
# its files include); TEST_PCH: the one its Qt Test programs share.
#
# Tests in <dir>/tests/:
#   <name>_test.cpp  one Qt Test program each (QTEST_MAIN), one ctest test each;
#   <name>_e2e.cpp   together one GoogleTest program <target>_e2e_test that
#                    links the test harness and drives the real server binary.
# Every test runs under QT_QPA_PLATFORM=offscreen with the label "app".
# TEST_LOCKS names ctest resource locks (e.g. "port8080" for a test that
# cannot pick its own port).
function(orbilune_app_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;TEST_DEPS;TEST_LOCKS;PCH;TEST_PCH" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${target} STATIC ${srcs})
  set_target_properties(${target} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
  orbilune_unity_libs(${target})
  target_include_directories(${target} PUBLIC ${ORBILUNE_APP_ROOT})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  orbilune_warnings(${target})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
  orbilune_app_tests(${target} DEPS ${target} ${ARG_TEST_DEPS} LOCKS ${ARG_TEST_LOCKS} PCH ${ARG_TEST_PCH})
endfunction()

# The tests of the current directory's tests/ folder (see above), linked
# against DEPS. PCH: a precompiled header the Qt Test programs share, made
# by a target of its own (<prefix>_qtest_pch) with the same libraries, so
# the same flags and definitions (QT_TESTCASE_BUILDDIR is the directory's).
function(orbilune_app_tests prefix)
  cmake_parse_arguments(ARG "" "" "DEPS;LOCKS;PCH" ${ARGN})
  # Qt makes its runtime directory under TMPDIR unless told where it is;
  # the tests must leave TMPDIR as they found it.
  set(test_env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${ORBILUNE_APP_TEST_RUNTIME_DIR})
  file(GLOB qtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(qtests AND ARG_PCH)
    set(pch ${prefix}_qtest_pch)
    set(pch_src ${CMAKE_CURRENT_BINARY_DIR}/${pch}.cpp)
    file(WRITE ${pch_src} "")
    add_library(${pch} OBJECT ${pch_src})
    target_link_libraries(${pch} PRIVATE ${ARG_DEPS} orbilune_app_testing Qt6::Test)
    orbilune_app_test_code(${pch})
    target_precompile_headers(${pch} PRIVATE ${ARG_PCH})
  endif()
  foreach(file ${qtests})
    get_filename_component(stem ${file} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${file})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} orbilune_app_testing Qt6::Test)
    orbilune_app_test_code(${exe})
    if(ARG_PCH)
      target_precompile_headers(${exe} REUSE_FROM ${pch})
      # Empty here (the program includes its own moc file): loading the
      # header would be all its cost.
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${exe}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES LABELS app TIMEOUT 120 ENVIRONMENT "${test_env}")
    if(ARG_LOCKS)
      set_tests_properties(${exe} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
    endif()
  endforeach()
  file(GLOB e2e CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_e2e.cpp)
  if(e2e)
    set(exe ${prefix}_e2e_test)
    add_executable(${exe} ${e2e})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} orbilune_app_testing orbilune_app_gtest_main
                          orbilune_test_harness GTest::gtest)
    add_dependencies(${exe} orbilune-server)
    orbilune_app_test_code(${exe})
    # Unity units here only: a Qt Test program is one file, and one
    # included into a unit warns of its anonymous-namespace types.
    orbilune_unity_tests(${exe})
    # One variable only: a list does not survive test discovery; the
    # program's main sets the runtime directory itself.
    set(props LABELS app TIMEOUT 300 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    if(ARG_LOCKS)
      list(APPEND props RESOURCE_LOCK "${ARG_LOCKS}")
    endif()
    gtest_discover_tests(${exe} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Warnings and the light test options (see orbilune_test_code) for app test
# code: a test file compiles in about half the time at -Og -g1. (One
# precompiled header for all app test code was measured: loading it cost
# most files about what it saved. A directory's own, TEST_PCH, saves a Qt
# Test program 3 to 4 s of its 5 to 11.)
function(orbilune_app_test_code target)
  orbilune_warnings(${target})
  target_compile_options(${target} PRIVATE ${ORBILUNE_TEST_OPTIONS})
endfunction()

# The Qt modules <target> links, named by it or by any library it links
# (public or private), Qt's own dependencies aside.
function(orbilune_qt_modules_of target out_var)
  set(seen)
  set(queue ${target})
  set(modules)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    get_target_property(imported ${t} IMPORTED)
    if(NOT imported)
      get_target_property(own ${t} LINK_LIBRARIES)
      list(APPEND deps ${own})
    endif()
    foreach(dep IN LISTS deps)
      # $<LINK_ONLY:x> and conditions: every name inside counts.
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" names "${dep}")
      foreach(name IN LISTS names)
        if(name MATCHES "^Qt6?::(.+)$")
          list(APPEND modules ${CMAKE_MATCH_1})
        elseif(TARGET ${name})
          list(APPEND queue ${name})
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES modules)
  list(SORT modules)
  set(${out_var} ${modules} PARENT_SCOPE)
endfunction()

# A ctest check that each of the targets links no Qt module outside
# ALLOWED (the layers below the user interface stay free of Qt Widgets).
function(orbilune_app_qt_modules_check name)
  cmake_parse_arguments(ARG "" "" "TARGETS;ALLOWED" ${ARGN})
  set(found)
  foreach(t IN LISTS ARG_TARGETS)
    orbilune_qt_modules_of(${t} modules)
    list(JOIN modules "," joined)
    list(APPEND found "${t}=${joined}")
  endforeach()
  list(JOIN found "|" found)
  list(JOIN ARG_ALLOWED "," allowed)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DFOUND=${found} -DALLOWED=${allowed}
           -P ${CMAKE_SOURCE_DIR}/cmake/check_qt_modules.cmake)
  set_tests_properties(${name} PROPERTIES LABELS app TIMEOUT 30)
endfunction()
