# The no-signal picture made at build time, beside the decoders' no-source one.
kiv_add_gtest(test_pelvar_nosignalpicture SOURCES test_nosignalpicture.cpp LIBS kiv_media TIMEOUT 60)
kiv_test_definitions(test_pelvar_nosignalpicture
  NOSIGNAL_PIC="${CMAKE_BINARY_DIR}/share/1920_1080_yuv420_nosignal.yuv"
  NOSOURCE_PIC="${CMAKE_BINARY_DIR}/share/1920_1080_yuv420_nosource.yuv")
add_dependencies(test_pelvar_nosignalpicture pelvar_share decoder_share)
