# The program's parameter defaults, as its start-up gives them to the table.
kiv_add_gtest(test_ipdecoder_paramdefaults SOURCES test_paramdefaults.cpp LIBS ipdecoder_parts kiv_testsupport)
