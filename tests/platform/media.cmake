kiv_add_gtest(test_platform_media_vb SOURCES test_media_vb.cpp LIBS kiv_media)
# The state dump published in the board file, read by the real simctl.
kiv_add_gtest(test_platform_media_state SOURCES test_media_state.cpp LIBS kiv_media kiv_testsupport TIMEOUT 120 SIMCTL)
# How the units' threads wait for the platform lock.
kiv_add_gtest(test_platform_media_lockwait SOURCES test_media_lockwait.cpp LIBS kiv_media kiv_testsupport)
# The exit handlers and destructors end within a bound in a forked child,
# whoever holds the platform lock and whatever threads the parent had.
kiv_add_gtest(test_platform_media_exit SOURCES test_media_exit.cpp LIBS kiv_media kiv_testsupport)
