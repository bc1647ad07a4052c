# The sink is plugged from outside with the real simctl.
kiv_add_gtest(test_platform_media_hdmi SOURCES test_media_hdmi.cpp LIBS kiv_media kiv_testsupport SIMCTL)
