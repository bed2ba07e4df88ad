# tellomar_library(<folder> [QT <components>] [LIBS <targets>])
# One static library per source folder; every .cpp in the folder belongs to it.
function(tellomar_library folder)
  cmake_parse_arguments(ARG "" "" "QT;LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.h)
  set(_target tellomar_${folder})
  if(NOT _sources)
    # A folder whose first units have not arrived yet.
    add_library(${_target} INTERFACE)
    add_library(tellomar::${folder} ALIAS ${_target})
    target_link_libraries(${_target} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${_target} STATIC ${_sources})
  add_library(tellomar::${folder} ALIAS ${_target})
  target_include_directories(${_target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  set(_qt)
  foreach(_c IN LISTS ARG_QT)
    list(APPEND _qt Qt6::${_c})
  endforeach()
  target_link_libraries(${_target} PUBLIC ${_qt} ${ARG_LIBS})
  set_target_properties(${_target} PROPERTIES AUTOMOC ON)
  if(folder IN_LIST TELLOMAR_O3_LIBRARIES)
    target_compile_options(${_target} PRIVATE $<$<CONFIG:Release>:-O3>)
  endif()
endfunction()

# CTest counts the cores in halves: test.sh runs it with twice the jobs as
# parallel tests, a test takes two of them (TELLOMAR_TEST_CPU), and one that
# mostly waits (on child workstations, store servers, clocks) takes one, so
# such tests run beside the others instead of idling a core each.
set(TELLOMAR_TEST_CPU 2)

# tellomar_tests(<folder> LIBS <targets> [GUI] [ONE_RUN [APART <gtest pattern>]] [SLOW <regex>]
#                [WAITING <regex>])
# One test program per folder of tests/, every .cpp in it and in its subfolders
# by subject (not in helpers/, whose programs are built on their own), run by
# CTest: each test in a process of its own, or with ONE_RUN the whole program
# as one CTest test (its tests share something costly to start, such as an
# office suite). A parallel CTest run starts the costly ones first, beside the
# many short ones: a ONE_RUN program, and the tests whose names match SLOW.
# APART names the tests of a ONE_RUN program that run as a CTest test of
# their own ("<folder>.apart"), outside the shared run (they need none of
# its suite). WAITING names the tests that spend most of their time waiting,
# not computing: they take half the parallel share of the others.
function(tellomar_tests folder)
  cmake_parse_arguments(ARG "GUI;ONE_RUN" "SLOW;APART;WAITING" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*/*.h)
  list(FILTER _sources EXCLUDE REGEX "/helpers/[^/]*$")
  if(NOT _sources)
    return()
  endif()
  set(_target test_${folder})
  add_executable(${_target} ${_sources})
  if(ARG_GUI)
    target_link_libraries(${_target} PRIVATE tellomar_testmain_gui)
  else()
    target_link_libraries(${_target} PRIVATE tellomar_testmain_core)
  endif()
  target_link_libraries(${_target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${_target} PROPERTIES AUTOMOC ON
    UNITY_BUILD_BATCH_SIZE ${TELLOMAR_TEST_UNITY_BATCH})
  # The tests' own code (fixtures, checks, reference sums) runs on the
  # libraries as users build them, optimised; the test code itself is not:
  # even -O1 doubles its compile time (GoogleTest's and the tables' templates)
  # for no run time CTest shows.
  target_compile_options(${_target} PRIVATE $<$<CONFIG:Release>:-O0>)
  # Cases that only make pictures to look at (suites "…Pictures", or a case
  # named "Pictures") are no tests: scripts/screenshots.sh runs them. Nor is
  # the child half of a multi-process test (a suite "…Child"), which its
  # parent runs in a process of its own.
  set(_filter "-*Pictures.*:*.Pictures:*Child.*")
  if(ARG_ONE_RUN)
    if(ARG_APART)
      add_test(NAME ${folder}.apart COMMAND ${_target} "--gtest_filter=${ARG_APART}")
      set_tests_properties(${folder}.apart PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" COST 900 TIMEOUT 600
        PROCESSORS ${TELLOMAR_TEST_CPU})
      set(_filter "${_filter}:${ARG_APART}")
    endif()
    # All its tests in one process: it is given the time of them all, not
    # the single test's limit test.sh sets.
    add_test(NAME ${folder} COMMAND ${_target} "--gtest_filter=${_filter}")
    set_tests_properties(${folder} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" COST 1000 TIMEOUT 1200
      PROCESSORS ${TELLOMAR_TEST_CPU})
    return()
  endif()
  # A case's name is its gtest name: no value dump of its parameter (which
  # holds pointers, and so changes with every build) joins it.
  gtest_discover_tests(${_target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    TEST_FILTER "${_filter}")
  # The discovered tests are known only when CTest runs: a file CTest reads
  # after the discovery gives them their environment (a list, which the
  # discovery's own properties cannot carry) and the slow ones their cost.
  set(_slow "${ARG_SLOW}")
  if(NOT _slow)
    set(_slow "^$")
  endif()
  set(_waiting "${ARG_WAITING}")
  if(NOT _waiting)
    set(_waiting "^$")
  endif()
  set(_properties ${CMAKE_CURRENT_BINARY_DIR}/${_target}_properties.cmake)
  file(WRITE ${_properties}
    "foreach(_test IN LISTS ${_target}_TESTS)\n"
    "  set_tests_properties(\"\${_test}\" PROPERTIES\n"
    "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8\" PROCESSORS ${TELLOMAR_TEST_CPU})\n"
    "  if(_test MATCHES [==[${_slow}]==])\n"
    "    set_tests_properties(\"\${_test}\" PROPERTIES COST 100)\n"
    "  endif()\n"
    "  if(_test MATCHES [==[${_waiting}]==])\n"
    "    set_tests_properties(\"\${_test}\" PROPERTIES PROCESSORS 1)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_properties})
endfunction()

# tellomar_write_link_graph(<file> <folder>...): writes the link graph of the
# targets defined below the folders, one line per target: its name, its kind
# and the targets it links directly (aliases resolved, generator expressions
# left out). scripts/architecture.py reads it for the layering check and the
# picture in docs/architecture.md.
function(tellomar_write_link_graph file)
  set(_dirs ${ARGN})
  set(_targets)
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_t DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_sub DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _targets ${_t})
    list(APPEND _dirs ${_sub})
  endwhile()
  list(REMOVE_DUPLICATES _targets)
  set(_text "")
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${_t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(_links ${_t} LINK_LIBRARIES)
    endif()
    set(_deps)
    foreach(_l IN LISTS _links)
      if(_l MATCHES "^\\$<" OR NOT TARGET ${_l})
        continue()
      endif()
      get_target_property(_aliased ${_l} ALIASED_TARGET)
      if(_aliased)
        set(_l ${_aliased})
      endif()
      list(APPEND _deps ${_l})
    endforeach()
    list(REMOVE_DUPLICATES _deps)
    list(JOIN _deps " " _deps)
    string(APPEND _text "${_t} ${_type}: ${_deps}\n")
  endforeach()
  file(WRITE ${file} "${_text}")
endfunction()
