kiv_add_gtest(test_mpp_edid SOURCES test_edid.cpp LIBS mpp)
kiv_add_gtest(test_mpp_edid_decode SOURCES test_edid_decode.cpp LIBS mpp)
