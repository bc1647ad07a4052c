# The link LED in a sandboxed host, whose board file simctl reads too.
kiv_add_gtest(test_common_linkled SOURCES test_linkled.cpp LIBS common kiv_board kiv_testsupport SANDBOX SIMCTL)
