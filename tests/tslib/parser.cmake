kiv_add_gtest(test_tslib_parser SOURCES test_parser.cpp LIBS tslib kiv_testsupport)
kiv_add_gtest(test_tslib_parser_roundtrip SOURCES test_parser_roundtrip.cpp LIBS tslib kiv_testsupport)
# Generates its transport stream with ffmpeg at run time and compares with ffprobe.
kiv_add_gtest(test_tslib_parser_ffmpeg SOURCES test_parser_ffmpeg.cpp LIBS tslib kiv_testsupport TIMEOUT 120)
