kiv_add_gtest(test_mpp_picsize SOURCES test_picsize.cpp LIBS mpp kiv_testsupport)
kiv_add_gtest(test_mpp_initmpp SOURCES test_initmpp.cpp LIBS mpp kiv_testsupport)
kiv_add_gtest(test_mpp_audio SOURCES test_audio.cpp LIBS mpp kiv_testsupport)
