kiv_add_gtest(test_baselib_netutils SOURCES test_netutils.cpp LIBS baselib kiv_testsupport)
# A command started while GetEthSelectMac holds its socket does not inherit
# it: the program's own ioctl (a replaced C library function) starts one.
kiv_add_gtest(test_baselib_ethmac_exec SOURCES test_ethmac_exec.cpp LIBS baselib ALONE TIMEOUT 60)
