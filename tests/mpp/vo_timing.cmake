kiv_add_gtest(test_mpp_vo_timing SOURCES test_vo_timing.cpp LIBS mpp kiv_testsupport)
