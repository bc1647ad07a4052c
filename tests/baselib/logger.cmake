kiv_add_gtest(test_baselib_logger SOURCES test_logger.cpp LIBS baselib kiv_testsupport)
