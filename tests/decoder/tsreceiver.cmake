# The TS receiver in front of a real stream writer (under the
# AddressSanitizer gate a read past a datagram, which is read in place, fails).
kiv_writer_test(test_decoder_tsstreamreceiver SOURCES test_tsstreamreceiver.cpp LIBS decoder kiv_testsupport)
# The TS stream sender's datagrams of the stand-in encoder's H.264 and a
# tone, in a sandboxed host (the sender sends on eth0, a tap takes its
# datagrams), against what ffprobe reads of the same stream.
kiv_writer_test(test_decoder_tsrx_senders SOURCES test_tsrx_senders.cpp
  LIBS decoder kiv_testsupport SANDBOX TIMEOUT 300 HOST_ARGS --mac 00:11:22:33:44:66 --addr 10.0.0.6/24)
