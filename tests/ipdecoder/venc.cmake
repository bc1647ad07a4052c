# The window re-encode: the encoder's settings as the stand-in encoder
# records them, and the re-encoded stream of group 0 as datagrams on eth0
# of an IP decoder host (its MAC gives the stream's default group).
kiv_add_gtest(test_ipdecoder_decoder_venc SOURCES test_decoder_venc.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder --mac 00:11:22:33:44:66 --addr 10.0.0.7/24)
