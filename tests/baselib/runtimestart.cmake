# The base runtime's one start-up and stop (its own process: the runtime
# starts once) and the programs' -h/-D option loop.
kiv_add_gtest(test_baselib_runtimestart SOURCES test_runtimestart.cpp LIBS baselib kiv_testsupport)
