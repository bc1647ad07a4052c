kiv_add_gtest(test_platform_media_video SOURCES test_media_video.cpp LIBS kiv_media kiv_testsupport)
# The receivers feeding capture and audio inputs, on a private board.
kiv_add_gtest(test_platform_receiverfeed SOURCES test_receiverfeed.cpp LIBS kiv_media kiv_testsupport TIMEOUT 120)
# The output stand-in's display clock and write-back.
kiv_add_gtest(test_platform_media_voclock SOURCES test_media_voclock.cpp LIBS kiv_media kiv_testsupport)
