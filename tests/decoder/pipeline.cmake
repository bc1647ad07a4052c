# Receive-and-write pipelines: address lists, construction and names.
kiv_add_gtest(test_decoder_receiveandwriter SOURCES test_streamreceiveandwriter.cpp LIBS decoder kiv_testsupport)
