# Muxes an H.264 stream and LPCM audio made by ffmpeg and checks the result with ffprobe/ffmpeg.
kiv_add_gtest(test_tslib_muxffmpeg SOURCES test_muxffmpeg.cpp LIBS tslib kiv_testsupport TIMEOUT 300)
