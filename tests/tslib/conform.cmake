# Our muxer's output judged by ffprobe/ffmpeg, tsreport and dvbinfo over ffmpeg-made H.264 and PCM.
kiv_add_gtest(test_tslib_conform SOURCES conform_muxer.cpp LIBS tslib kiv_testsupport TIMEOUT 300)
