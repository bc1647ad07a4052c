# The program's parameter defaults, as its start-up gives them to the table.
kiv_add_gtest(test_generic_decoder_paramdefaults SOURCES test_paramdefaults.cpp LIBS generic_decoder_parts kiv_testsupport)
