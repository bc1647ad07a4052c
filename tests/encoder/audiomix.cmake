# The network audio mixer against the board stand-in in a sandboxed host
# (the writer forms also with the decoders' real writers). The AddressSanitizer
# gate runs it over the instrumented mixer (Stop and destruction while the
# board keeps sending).
kiv_add_gtest(test_encoder_audiomix SOURCES test_audiomix.cpp LIBS decoder encoder kiv_mixboard kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
