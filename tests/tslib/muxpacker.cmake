kiv_add_gtest(test_tslib_muxpacker SOURCES test_pespacker.cpp test_tspacker.cpp test_drm_crypt_aes.cpp LIBS tslib)
