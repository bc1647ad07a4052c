# The program's end: a switch time-out armed just before or while it stops
# never falls due while the pools' threads are joined.
kiv_add_gtest(test_ipdecoder_programstop SOURCES test_programstop.cpp
  LIBS ipdecoder_parts kiv_testsupport)
