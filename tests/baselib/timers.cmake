kiv_add_gtest(test_baselib_timers SOURCES test_timers.cpp LIBS baselib)
kiv_add_gtest(test_baselib_timeoutlite SOURCES test_timeoutlite.cpp LIBS baselib)
