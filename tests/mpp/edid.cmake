kiv_add_gtest(test_mpp_edid SOURCES test_edid.cpp LIBS mpp)
kiv_add_gtest(test_mpp_edid_decode SOURCES test_edid_decode.cpp LIBS mpp)
# The EDID fixtures are shared with other folders' tests.
foreach(t test_mpp_edid test_mpp_edid_decode)
  kiv_test_includes(${t} ${CMAKE_SOURCE_DIR}/tests/support)
endforeach()
