# Every test also carries the label of its folder under tests/ ("baselib",
# "tools", "programs", ...), so a run can pick whole folders
# (ctest -L '^(baselib|common)$'; the sanitizer runs do).
function(kiv_folder_label out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# Sanitizer builds run several times slower: their tests get three times the
# time before CTest gives up on them.
function(kiv_sanitizer_timeout var)
  if(KIV_ASAN OR KIV_TSAN)
    math(EXPR scaled "${${var}} * 3")
    set(${var} ${scaled} PARENT_SCOPE)
  endif()
endfunction()

# Test costs: the seconds each test took in a clean plain run, as CTest
# writes them (cmake/testcosts.txt is a copy of a run's
# Testing/Temporary/CTestCostData.txt without its list of failures; see
# docs/testing.md). A parallel run starts tests in descending cost when it
# has no timings of its own yet (a fresh clone, as CI has), so the long ones
# start first instead of holding up the end of the run.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/testcosts.txt kiv_cost_lines)
foreach(line ${kiv_cost_lines})
  if(line STREQUAL "---")
    break()
  endif()
  if(line MATCHES "^([A-Za-z0-9_]+) [0-9]+ ([0-9.]+)$")
    set(KIV_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
# The processors the multi-host scenarios keep busy (their encoders, decoders
# and hosts): counting them keeps the heavy ones from all running at once and
# starving the rest.
set(KIV_TEST_PROCESSORS
  test_programs_decoder_stream=2
  test_programs_decoder_nocrop=2
  test_programs_ipdecoder_network=4
  test_programs_encrec_scenario=2
  test_pelvar_encoder=2
  test_programs_encoderlite=2
  test_programs_encrec_wire=2
  test_programs_streamtx=2
  test_programs_ipdecoder=2
  test_programs_kivstreamtx_smoke=2
  test_ipdecoder_wall_e2e=2)
foreach(entry ${KIV_TEST_PROCESSORS})
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 test)
  list(GET entry 1 n)
  set(KIV_PROCESSORS_${test} ${n})
endforeach()
function(kiv_test_cost name)
  if(DEFINED KIV_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${KIV_COST_${name}})
  endif()
  # A sanitizer tree runs unit tests only, each one process tree: the
  # processor counts, taken there, would make a test of a small gate run
  # alone.
  if(DEFINED KIV_PROCESSORS_${name} AND NOT KIV_ASAN AND NOT KIV_TSAN)
    set_tests_properties(${name} PROPERTIES PROCESSORS ${KIV_PROCESSORS_${name}})
  endif()
endfunction()

# The tests that plug in the stand-in's USB disks hold no lock: each host
# has its own sticks, nodes and stick events, and the board's uevent
# sockets drop the machine kernel's events for the loop devices behind other
# hosts' sticks (docs/testing.md, "Locks").

# kiv_test_simctl(<test>): the program runs the real simctl, whose path
# it gets as SIMCTL_PATH; building the program builds simctl.
function(kiv_test_simctl target)
  kiv_test_definitions(${target} SIMCTL_PATH="$<TARGET_FILE:simctl>")
  add_dependencies(${target} simctl)
endfunction()

# kiv_test_definitions(<test> <definition>...) and
# kiv_test_includes(<test> <folder>...): compile definitions and include
# folders of one test's sources, whether it is a program of its own or one
# of its folder's program (kiv_add_gtest).
function(kiv_test_scope target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(${out} INTERFACE PARENT_SCOPE)
  else()
    set(${out} PRIVATE PARENT_SCOPE)
  endif()
endfunction()
function(kiv_test_definitions target)
  kiv_test_scope(${target} scope)
  target_compile_definitions(${target} ${scope} ${ARGN})
endfunction()
function(kiv_test_includes target)
  kiv_test_scope(${target} scope)
  target_include_directories(${target} ${scope} ${ARGN})
endfunction()

# The test programs' own sources are compiled at -Og: they mostly set up,
# wait and compare, and at -O2 their compiles took twice as long (most of
# the tree's build time). The product code they link keeps the tree's
# optimisation, so what they exercise runs as it ships. The ThreadSanitizer
# tree too (its tests' compiles took 40 % less CPU than at its -O1): the log
# capture keeps its mutex on the heap (tests/support/logcapture.h), so no
# -Og frame puts it at the stack address of a test's earlier mutex.
set(KIV_GTEST_OPT -Og)

# GoogleTest's headers, precompiled once per tree and reused by every test
# program: reading them again was about a third of each test source's
# compile time. No test uses GoogleMock: its headers left out, the
# precompiled file is a quarter smaller, and loading it, a fixed cost of
# every test source, takes about a second less CPU. The flags are the test
# programs' own (position-independent executables), or the compiler would
# not use it.
if(NOT EXISTS ${CMAKE_BINARY_DIR}/kiv_gtest_pch.cpp)
  file(WRITE ${CMAKE_BINARY_DIR}/kiv_gtest_pch.cpp "")
endif()
add_library(kiv_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/kiv_gtest_pch.cpp)
set_target_properties(kiv_gtest_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(kiv_gtest_pch PRIVATE -fPIE ${KIV_GTEST_OPT})
target_link_libraries(kiv_gtest_pch PRIVATE GTest::gtest)
target_precompile_headers(kiv_gtest_pch PRIVATE <gtest/gtest.h>)

# Every test's command runs through scripts/timetest, which notes its time
# when the run asks for it (scripts/testcosts.sh) and is the command itself
# otherwise. It puts the build's folder testpath/ first in PATH: it holds
# the system's python3 (Debian's, which scripts/setup.sh installs), so the
# tests' scripts never start another one found earlier in PATH, such as a
# version manager's shim, a shell script that cost about two CPU-seconds at
# each start where the system's costs a tenth (the scenario scripts start
# Python for many of their polls and steps).
set(KIV_TEST_PATH ${CMAKE_BINARY_DIR}/testpath)
file(MAKE_DIRECTORY ${KIV_TEST_PATH})
if(EXISTS /usr/bin/python3)
  file(CREATE_LINK /usr/bin/python3 ${KIV_TEST_PATH}/python3 SYMBOLIC)
endif()
set(KIV_TIMETEST ${CMAKE_SOURCE_DIR}/scripts/timetest ${KIV_TEST_PATH})

# GoogleTest's main for the test programs: it runs only the tests of the
# sources a test names (tests/support/testselect.h).
add_library(kiv_testmain STATIC ${CMAKE_SOURCE_DIR}/tests/support/testmain.cpp)
target_include_directories(kiv_testmain PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(kiv_testmain PUBLIC GTest::gtest)

# One program per test folder. Each test source compiled on its own cost
# 5-9 CPU-seconds, most of it the same work in every one: loading the
# precompiled GoogleTest headers, parsing the product's headers, and
# instantiating and generating the same templates (GoogleTest's, the
# standard library's). Compiled in batches of up to KIV_TEST_BATCH
# sources, a folder's tests took half the CPU, and one link instead of one
# per program (the 21 sources of tests/ipdecoder: 30 CPU-seconds in three
# batches of eight or fewer, 23 in one).
# Each batch includes first every header its sources include, then each
# source inside an unnamed namespace within a namespace of its own, so that
# the file-local names of two sources (helpers, constants, fixtures) stay
# apart as in programs of their own. KIV_MERGE_TESTS=OFF builds a program
# per test.
option(KIV_MERGE_TESTS "Build the test programs of a folder as one program" ON)
set(KIV_TEST_BATCH 16)

# kiv_merged_program(<out>): the name of the current folder's program, whose
# making is scheduled for the end of the folder's CMakeLists.txt.
function(kiv_merged_program out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" rel "${rel}")
  set(${out} kivtests_${rel} PARENT_SCOPE)
  get_property(scheduled DIRECTORY PROPERTY KIV_MERGE_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY KIV_MERGE_SCHEDULED ON)
    cmake_language(DEFER CALL kiv_merge_tests)
  endif()
endfunction()

# The folder's program from the sources of the tests kiv_add_gtest noted.
function(kiv_merge_tests)
  kiv_merged_program(target)
  get_property(programs DIRECTORY PROPERTY KIV_MERGED_PROGRAMS)
  get_property(sources DIRECTORY PROPERTY KIV_MERGED_SOURCES)
  list(REMOVE_DUPLICATES sources)
  # A test's sources are told apart by file name.
  set(names)
  foreach(src ${sources})
    get_filename_component(base ${src} NAME)
    if(base IN_LIST names)
      message(FATAL_ERROR "${src}: another test source of ${CMAKE_CURRENT_SOURCE_DIR} has its name")
    endif()
    list(APPEND names ${base})
  endforeach()
  set(units)
  set(index 0)
  # Batches of at most KIV_TEST_BATCH sources, as even as they divide.
  list(LENGTH sources count)
  math(EXPR batches "(${count} + ${KIV_TEST_BATCH} - 1) / ${KIV_TEST_BATCH}")
  math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
  set(headers)
  set(body)
  foreach(src ${sources})
    get_filename_component(dir ${src} DIRECTORY)
    # The batches list the sources' includes: an edited source configures
    # again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]+[>\"]).*$" "\\1" header "${line}")
      # A quoted header beside the source, by its full path: the batch lies
      # in the build tree.
      if(header MATCHES "^\"(.+)\"$")
        if(EXISTS ${dir}/${CMAKE_MATCH_1})
          set(header "\"${dir}/${CMAKE_MATCH_1}\"")
        endif()
      endif()
      if(NOT header IN_LIST headers)
        list(APPEND headers ${header})
      endif()
    endforeach()
    string(APPEND body "namespace kivsrc${index} {\nnamespace {\n#include \"${src}\"\n}  // namespace\n}  // namespace kivsrc${index}\n")
    math(EXPR index "${index} + 1")
    math(EXPR rest "${index} % ${size}")
    if(rest EQUAL 0 OR index EQUAL count)
      list(LENGTH units batch)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_${batch}.cpp)
      set(text "// Made by cmake/KivTest.cmake (kiv_merge_tests).\n")
      foreach(header ${headers})
        string(APPEND text "#include ${header}\n")
      endforeach()
      string(APPEND text "${body}")
      file(WRITE ${unit}.new "${text}")
      file(COPY_FILE ${unit}.new ${unit} ONLY_IF_DIFFERENT)
      file(REMOVE ${unit}.new)
      list(APPEND units ${unit})
      set(headers)
      set(body)
    endif()
  endforeach()
  add_executable(${target} ${units})
  target_link_libraries(${target} PRIVATE ${programs} kiv_testmain Threads::Threads)
  target_compile_options(${target} PRIVATE ${KIV_GTEST_OPT})
  target_precompile_headers(${target} REUSE_FROM kiv_gtest_pch)
endfunction()

# kiv_add_gtest(<name> SOURCES <src>... [LIBS <lib>...] [SANDBOX] [HOST_ARGS <arg>...]
#               [TIMEOUT <s>] [LABELS <l>...] [SHARDS <n>] [SIMCTL] [NO_PCH]
#               [ALONE])
#
# Registers one GoogleTest program's tests as one CTest test. With
# SANDBOX the test runs inside a simulated appliance host (scripts/kivhost),
# in its own namespaces, so it may use the fixed system paths, board device
# nodes, "eth0" and multicast without touching the machine's own files.
# SHARDS <n> registers the program as n tests, <name>_1 .. <name>_<n>, each
# running every n-th of its cases (GoogleTest's own sharding), so that a
# long program runs in parallel; costs and processor counts named for
# <name> hold for each shard. A sanitizer tree makes three times as many
# shards: its cases run several times slower, and a few long ones falling
# into one shard would otherwise set the length of the whole gate. SIMCTL:
# the test runs the real simctl (kiv_test_simctl). NO_PCH: without the
# precompiled test headers, for a program built with other flags (a
# sanitizer of its own), which could not use them.
#
# The programs of one folder are built as one program (kiv_merge_tests):
# <name> is then an interface library carrying its libraries, definitions
# (kiv_test_definitions), include folders (kiv_test_includes) and
# dependencies, and its test runs the folder's program with
# KIV_TEST_SOURCES naming its sources, whose tests alone run
# (tests/support/testselect.h). ALONE builds a program of its own, as
# NO_PCH does: for a source with its own main(), or one that replaces a
# function for its whole program (a system call, operator delete, a linker
# wrap), which the folder's other tests must not get, or one whose headers
# clash with another source's of the folder.
function(kiv_add_gtest name)
  cmake_parse_arguments(T "SANDBOX;SIMCTL;NO_PCH;ALONE" "TIMEOUT;SHARDS" "SOURCES;LIBS;HOST_ARGS;LABELS" ${ARGN})
  if(T_SHARDS AND (KIV_ASAN OR KIV_TSAN))
    math(EXPR T_SHARDS "${T_SHARDS} * 3")
  endif()
  set(sources_env)
  if(T_NO_PCH OR T_ALONE OR NOT KIV_MERGE_TESTS)
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kiv_testmain Threads::Threads)
    target_compile_options(${name} PRIVATE ${KIV_GTEST_OPT})
    if(NOT T_NO_PCH)
      target_precompile_headers(${name} REUSE_FROM kiv_gtest_pch)
    endif()
    set(program ${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${T_LIBS})
    kiv_merged_program(program)
    set_property(DIRECTORY APPEND PROPERTY KIV_MERGED_PROGRAMS ${name})
    set(names)
    foreach(src ${T_SOURCES})
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      set_property(DIRECTORY APPEND PROPERTY KIV_MERGED_SOURCES ${src})
      get_filename_component(base ${src} NAME)
      list(APPEND names ${base})
    endforeach()
    string(REPLACE ";" ":" names "${names}")
    set(sources_env "KIV_TEST_SOURCES=${names}")
  endif()
  if(T_SIMCTL)
    kiv_test_simctl(${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  kiv_sanitizer_timeout(T_TIMEOUT)
  kiv_folder_label(folder)
  set(tests ${name})
  if(T_SHARDS)
    set(tests)
    foreach(i RANGE 1 ${T_SHARDS})
      list(APPEND tests ${name}_${i})
    endforeach()
  endif()
  set(index 0)
  foreach(test ${tests})
    set(env ${sources_env})
    if(T_SHARDS)
      list(APPEND env "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
      math(EXPR index "${index} + 1")
    endif()
    if(T_SANDBOX)
      add_test(NAME ${test}
               COMMAND ${KIV_TIMETEST} ${test} ${KIV_SCRIPTS_DIR}/kivhost ${T_HOST_ARGS} -- $<TARGET_FILE:${program}>)
      # The launcher takes the pictures and simctl (--board-kind) from this build.
      list(APPEND env "KIV_BUILD_DIR=${CMAKE_BINARY_DIR}")
    else()
      add_test(NAME ${test} COMMAND ${KIV_TIMETEST} ${test} $<TARGET_FILE:${program}>)
    endif()
    if(env)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
    endif()
    set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${folder};${T_LABELS}")
    if(T_SHARDS)
      if(DEFINED KIV_COST_${name})
        set(KIV_COST_${test} ${KIV_COST_${name}})
      endif()
      if(DEFINED KIV_PROCESSORS_${name})
        set(KIV_PROCESSORS_${test} ${KIV_PROCESSORS_${name}})
      endif()
    endif()
    kiv_test_cost(${test})
  endforeach()
endfunction()

# kiv_add_script_test(<name> COMMAND <cmd>... [SANDBOX] [HOST_ARGS <arg>...] [TIMEOUT <s>]
#                     [LABELS <l>...])
# A black-box test run as a command (a shell script or a program).
function(kiv_add_script_test name)
  cmake_parse_arguments(T "SANDBOX" "TIMEOUT" "COMMAND;HOST_ARGS;LABELS" ${ARGN})
  if(T_SANDBOX)
    add_test(NAME ${name} COMMAND ${KIV_TIMETEST} ${name} ${KIV_SCRIPTS_DIR}/kivhost ${T_HOST_ARGS} -- ${T_COMMAND})
  else()
    add_test(NAME ${name} COMMAND ${KIV_TIMETEST} ${name} ${T_COMMAND})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  kiv_sanitizer_timeout(T_TIMEOUT)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KIV_BUILD_DIR=${CMAKE_BINARY_DIR};KIV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  kiv_folder_label(folder)
  set_tests_properties(${name} PROPERTIES LABELS "${folder};${T_LABELS}")
  kiv_test_cost(${name})
  # The programs the command names ($<TARGET_FILE:...>), so that building one
  # folder's tests (tests_<folder>, tests/CMakeLists.txt) builds them too.
  string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" refs "${T_COMMAND}")
  foreach(ref ${refs})
    string(REGEX REPLACE "^\\$<TARGET_FILE:(.+)>$" "\\1" target "${ref}")
    set_property(DIRECTORY APPEND PROPERTY KIV_TEST_PROGRAMS ${target})
  endforeach()
endfunction()

# kiv_add_asan_gtest(<name> <kiv_add_gtest arguments>...)
# A second build of a test with AddressSanitizer over the sources it lists,
# for the plain run. The sanitizer builds leave it out: their whole tree is
# already instrumented, and ThreadSanitizer cannot be combined with it.
function(kiv_add_asan_gtest name)
  if(KIV_ASAN OR KIV_TSAN)
    return()
  endif()
  kiv_add_gtest(${name} ${ARGN} NO_PCH)
  target_compile_options(${name} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=address)
  # The sanitizer run's suppressions (libraries' own faults while they load).
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/sanitizer/asan.supp")
endfunction()
