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

# The longest tests, with their usual seconds on a loaded 8-core machine,
# and, after a slash, the processors the multi-host scenarios keep busy
# (their encoders, decoders and hosts). A parallel run starts tests in
# descending cost when it has no timings of its own yet (a fresh clone, as
# CI has), so these start first instead of holding up the end of the run;
# counting their processors keeps the heavy ones from all running at once
# and starving the rest.
set(KIV_TEST_COSTS
  test_programs_decoder=350/2
  test_programs_decoder_nocrop=120/2
  test_programs_ipdecoder_network=260/4
  test_programs_encrec_scenario=200/2
  test_pelvar_encoder=132/2
  test_programs_encoderlite=119/2
  test_programs_encrec_wire=96/2
  test_pelvar_playback=88
  test_programs_encrec_hdcp=80
  test_programs_streamtx=74/2
  test_sandbox_exit_status=73
  test_programs_ipdecoder=65/2
  test_decoder_receiveandwriter_e2e=60
  test_programs_kivstreamtx_smoke=49/2
  test_programs_kivmsgd=48
  test_programs_remoteeventd_run=48
  test_oskerin_decoder_windows_asan=46
  test_oskerin_wall_e2e=40/2)
function(kiv_test_cost name)
  foreach(entry ${KIV_TEST_COSTS})
    if(entry MATCHES "^${name}=([0-9]+)(/([0-9]+))?$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_3)
        set_tests_properties(${name} PROPERTIES PROCESSORS ${CMAKE_MATCH_3})
      endif()
    endif()
  endforeach()
endfunction()

# kiv_add_gtest(<name> SOURCES <src>... [LIBS <lib>...] [SANDBOX] [HOST_ARGS <arg>...]
#               [TIMEOUT <s>] [LABELS <l>...])
#
# Builds one GoogleTest program and registers it as one CTest test. With
# SANDBOX the test runs inside a simulated appliance host (scripts/kivhost),
# in its own namespaces, so it may use the fixed system paths, board device
# nodes, "eth0" and multicast without touching the machine's own files.
function(kiv_add_gtest name)
  cmake_parse_arguments(T "SANDBOX" "TIMEOUT" "SOURCES;LIBS;HOST_ARGS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_SANDBOX)
    add_test(NAME ${name}
             COMMAND ${KIV_SCRIPTS_DIR}/kivhost ${T_HOST_ARGS} -- $<TARGET_FILE:${name}>)
    # The launcher takes the pictures and simctl (--board-kind) from this build.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "KIV_BUILD_DIR=${CMAKE_BINARY_DIR}")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  kiv_sanitizer_timeout(T_TIMEOUT)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  kiv_folder_label(folder)
  set_tests_properties(${name} PROPERTIES LABELS "${folder};${T_LABELS}")
  kiv_test_cost(${name})
endfunction()

# kiv_add_script_test(<name> COMMAND <cmd>... [SANDBOX] [HOST_ARGS <arg>...] [TIMEOUT <s>])
# A black-box test run as a command (a shell script or a program).
function(kiv_add_script_test name)
  cmake_parse_arguments(T "SANDBOX" "TIMEOUT" "COMMAND;HOST_ARGS;LABELS" ${ARGN})
  if(T_SANDBOX)
    add_test(NAME ${name} COMMAND ${KIV_SCRIPTS_DIR}/kivhost ${T_HOST_ARGS} -- ${T_COMMAND})
  else()
    add_test(NAME ${name} COMMAND ${T_COMMAND})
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
endfunction()

# kiv_add_asan_gtest(<name> <kiv_add_gtest arguments>...)
# A second build of a test with AddressSanitizer over the sources it lists,
# for the plain run. The sanitizer builds leave it out: their whole tree is
# already instrumented, and ThreadSanitizer cannot be combined with it.
function(kiv_add_asan_gtest name)
  if(KIV_ASAN OR KIV_TSAN)
    return()
  endif()
  kiv_add_gtest(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=address)
  # The sanitizer run's suppressions (libraries' own faults while they load).
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/sanitizer/asan.supp")
endfunction()
