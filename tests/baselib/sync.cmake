kiv_add_gtest(test_baselib_sync SOURCES test_sync.cpp LIBS baselib kiv_testsupport TIMEOUT 120)
