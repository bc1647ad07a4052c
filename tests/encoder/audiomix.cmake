# The network audio mixer against the board stand-in in a sandboxed host
# (the writer forms also with the decoders' real writers);
# again built with AddressSanitizer over the mixer's own sources (Stop and
# destruction while the board keeps sending).
file(GLOB kiv_audiomix_sources ${CMAKE_SOURCE_DIR}/encoder/audiomix*.cpp
     ${CMAKE_SOURCE_DIR}/encoder/audiostreamreadandsendtask.cpp ${CMAKE_SOURCE_DIR}/encoder/audiocache.cpp)
kiv_add_gtest(test_encoder_audiomix SOURCES test_audiomix.cpp LIBS decoder encoder kiv_mixboard kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
kiv_add_asan_gtest(test_encoder_audiomix_asan SOURCES test_audiomix.cpp ${kiv_audiomix_sources}
  LIBS decoder encoder kiv_mixboard kiv_testsupport SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
