# The program's parameter defaults, as its start-up gives them to the table.
kiv_add_gtest(test_encoder_l_paramdefaults SOURCES test_paramdefaults.cpp LIBS encoder_l kiv_testsupport)
