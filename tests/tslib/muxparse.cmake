kiv_add_gtest(test_tslib_muxparse SOURCES test_muxparse.cpp LIBS tslib)
