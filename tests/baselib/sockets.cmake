kiv_add_gtest(test_baselib_sockets SOURCES test_sockets.cpp LIBS baselib kiv_testsupport SANDBOX HOST_ARGS --addr 10.0.0.7/24)
