# The audio-mix board controller against the board stand-in in a sandboxed
# host (its fixed paths are the host's); the AddressSanitizer gate runs it
# over the instrumented controller.
kiv_add_gtest(test_encoder_mixcontroller SOURCES test_mixcontroller.cpp LIBS encoder kiv_mixboard kiv_testsupport
  SANDBOX)
