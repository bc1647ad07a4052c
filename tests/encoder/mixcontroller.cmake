# The audio-mix board controller against the board stand-in in a sandboxed
# host (its fixed paths are the host's); again built with AddressSanitizer
# over the controller's own source.
kiv_add_gtest(test_encoder_mixcontroller SOURCES test_mixcontroller.cpp LIBS encoder kiv_mixboard kiv_testsupport
  SANDBOX)
kiv_add_asan_gtest(test_encoder_mixcontroller_asan SOURCES test_mixcontroller.cpp ${CMAKE_SOURCE_DIR}/encoder/mixcontroller.cpp
  LIBS encoder kiv_mixboard kiv_testsupport SANDBOX)
