kiv_add_gtest(test_pelvar_tsbuf SOURCES test_tsbuf.cpp LIBS pelvar kiv_testsupport)
