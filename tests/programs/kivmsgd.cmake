# The management daemon as a process in a sandboxed host, driven with real
# datagrams; kivmsgd_host.sh gives the host a writable "/etc/version".
add_executable(test_programs_kivmsgd_bin test_kivmsgd.cpp)
target_link_libraries(test_programs_kivmsgd_bin PRIVATE baselib kiv_testsupport GTest::gtest GTest::gtest_main Threads::Threads)
kiv_test_definitions(test_programs_kivmsgd_bin KIVMSGD_PATH="$<TARGET_FILE:kivmsgd>")
add_dependencies(test_programs_kivmsgd_bin kivmsgd)
kiv_test_simctl(test_programs_kivmsgd_bin)
kiv_add_script_test(test_programs_kivmsgd
                    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kivmsgd_host.sh $<TARGET_FILE:test_programs_kivmsgd_bin>
                    TIMEOUT 300)
