kiv_add_gtest(test_tslib_parser SOURCES test_parser.cpp LIBS tslib)
