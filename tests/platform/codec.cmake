kiv_add_gtest(test_platform_media_codec SOURCES test_media_codec.cpp LIBS kiv_media)
# The test picture's frame code through coding, decoding, scaling and an
# output, read back in-process and by simctl.
kiv_add_gtest(test_platform_framecode SOURCES test_framecode.cpp LIBS kiv_media kiv_testsupport SIMCTL)
# The decoder's stream mode under AddressSanitizer: the library reads past
# the end of each input.
kiv_add_asan_gtest(test_platform_avcdecoder_asan SOURCES test_avcdecoder.cpp LIBS kiv_media)
