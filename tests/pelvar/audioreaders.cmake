# The audio readers on real inputs, in a sandboxed host whose eth0 has a
# known MAC (the mix sender's groups derive from it; the network mixer's
# board stand-in on 128.0.0.1).
# ALONE: it replaces select() for its whole program.
kiv_add_gtest(test_pelvar_audioreaders SOURCES test_audioreaders.cpp LIBS pelvar kiv_mixboard kiv_testsupport SANDBOX
  HOST_ARGS --mac 00:11:22:3A:BC:DF --addr 10.0.0.7/24 ALONE)
kiv_test_includes(test_pelvar_audioreaders ${CMAKE_SOURCE_DIR}/pelvar)
