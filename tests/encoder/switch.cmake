# The special-frame request tasks, and the two switch listeners in
# sandboxed hosts (their ports, groups and "/etc/hostname").
kiv_add_gtest(test_encoder_speframetask SOURCES test_speframetask.cpp LIBS encoder kiv_testsupport)
kiv_add_gtest(test_encoder_switchtasks SOURCES test_switchtasks.cpp LIBS encoder kiv_testsupport
  SANDBOX HOST_ARGS --hostname Pelvar-00112233AABB --mac 00:11:22:33:aa:bb --addr 10.0.0.5/24)
kiv_add_gtest(test_encoder_switchstart SOURCES test_switchstart.cpp LIBS encoder kiv_testsupport
  SANDBOX HOST_ARGS --hostname Pelvar-00112233AABB --addr 10.0.0.5/24)
# The switch path of an encoder as one process, for the two-host test.
add_executable(kiv_switchhost switchhost.cpp)
target_link_libraries(kiv_switchhost PRIVATE encoder kiv_testsupport)
# A source switch over a bridge: kiv_switchhost in one host, kivcapture and
# the messages in the other.
kiv_add_script_test(test_encoder_switch_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/switch_e2e.sh
  $<TARGET_FILE:kiv_switchhost> TIMEOUT 180)
