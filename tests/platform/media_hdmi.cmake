kiv_add_gtest(test_platform_media_hdmi SOURCES test_media_hdmi.cpp LIBS kiv_media kiv_testsupport)
# The sink is plugged from outside with the real simctl.
target_compile_definitions(test_platform_media_hdmi PRIVATE SIMCTL_PATH="$<TARGET_FILE:simctl>")
add_dependencies(test_platform_media_hdmi simctl)
