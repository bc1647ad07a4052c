kiv_add_gtest(test_platform_journal SOURCES test_journal.cpp LIBS kiv_board)
