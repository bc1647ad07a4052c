# The program's parameter defaults, as its start-up gives them to the table.
kiv_add_gtest(test_pelvar_paramdefaults SOURCES test_paramdefaults.cpp LIBS pelvar kiv_testsupport)
