# ALONE: it replaces the clocks (clock_gettime, gettimeofday) for its whole program.
kiv_add_gtest(test_baselib_sync SOURCES test_sync.cpp LIBS baselib kiv_testsupport TIMEOUT 120 ALONE)
