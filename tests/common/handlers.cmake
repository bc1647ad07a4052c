kiv_add_gtest(test_common_parsehandler SOURCES test_parsehandler.cpp LIBS common kiv_testsupport)
kiv_add_gtest(test_common_sendhandler SOURCES test_sendhandler.cpp LIBS common kiv_testsupport)
# Streams made by ffmpeg at run time, judged by ffprobe; the output's
# picture saved by simctl from its own process.
find_package(PNG REQUIRED)
kiv_add_gtest(test_common_playback_ffmpeg SOURCES test_playback_ffmpeg.cpp LIBS common kiv_testsupport PNG::PNG
              TIMEOUT 120 SIMCTL)
