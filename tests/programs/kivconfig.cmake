# kivconfig: the real program in a sandboxed host (its own /etc/hostname,
# /usr/local/etc, /var/tmpfs and loopback port 1234).
kiv_add_gtest(test_programs_kivconfig SOURCES test_kivconfig.cpp LIBS baselib
              SANDBOX HOST_ARGS --hostname Pelvar-1 TIMEOUT 300)
kiv_test_definitions(test_programs_kivconfig KIVCONFIG_BIN="$<TARGET_FILE:kivconfig>"
                           KIVCONFIG_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/kivconfig")
add_dependencies(test_programs_kivconfig kivconfig)

