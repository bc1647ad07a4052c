kiv_add_gtest(test_tslib_muxcore SOURCES test_tsmuxer.cpp test_osqueue.cpp LIBS tslib kiv_testsupport)
# Replaces the nothrow operator new, so it gets a program of its own.
# ALONE: it replaces the nothrow operator delete for its whole program.
kiv_add_gtest(test_tslib_muxnullcore SOURCES test_tsmuxer_nullcore.cpp LIBS tslib ALONE)
