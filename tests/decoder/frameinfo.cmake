# The stream datagram header built with the encoders' code and read back
# with each of its readers (the receivers' and the media recorder's).
kiv_add_gtest(test_decoder_frameinfo SOURCES test_frameinfo.cpp LIBS decoder recorder kiv_testsupport)
kiv_test_includes(test_decoder_frameinfo ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/recorder)
