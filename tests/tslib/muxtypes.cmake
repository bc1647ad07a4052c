kiv_add_gtest(test_tslib_muxtypes SOURCES test_muxtypes.cpp LIBS tslib)
