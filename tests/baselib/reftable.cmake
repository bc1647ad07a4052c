kiv_add_gtest(test_baselib_reftable SOURCES test_reftable.cpp LIBS baselib TIMEOUT 60)
