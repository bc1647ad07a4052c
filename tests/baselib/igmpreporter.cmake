kiv_add_gtest(test_baselib_igmpreporter SOURCES test_igmpreporter.cpp LIBS baselib)
kiv_add_gtest(test_baselib_igmpwire SOURCES test_igmpwire.cpp LIBS baselib kiv_testsupport SANDBOX HOST_ARGS --addr 10.0.0.5/24)
