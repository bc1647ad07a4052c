# The Hi3531 and Hi3520D set-ups of the media wrappers, on private boards of each kind.
kiv_add_gtest(test_mpp_chipvariant SOURCES test_chipvariant.cpp LIBS mpp kiv_testsupport)
