# The raw video and audio receivers into a real writer, in a sandboxed host
# (switch requests, the audio-mix board); the datagrams are hostile input,
# which the AddressSanitizer gate runs them with.
kiv_add_gtest(test_decoder_rawreceivers SOURCES test_rawreceivers.cpp LIBS decoder kiv_mixboard kiv_testsupport SANDBOX)
kiv_test_includes(test_decoder_rawreceivers ${CMAKE_SOURCE_DIR}/decoder)
# The encoder's raw sender (libx264 behind the stand-in input, and a tone)
# to the raw receivers, through the datagrams captured on "eth0".
kiv_add_gtest(test_decoder_rawrx_senders SOURCES test_rawrx_senders.cpp LIBS decoder kiv_testsupport SANDBOX)
