kiv_add_gtest(test_common_pcm SOURCES test_pcm.cpp LIBS common kiv_testsupport)
