kiv_add_gtest(test_baselib_scheduler SOURCES test_scheduler.cpp LIBS baselib kiv_testsupport TIMEOUT 120)
