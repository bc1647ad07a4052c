# In a sandboxed host: "eth0" has a known hardware address and each test
# mounts its own size-limited tmpfs on "/mnt" as the disk.
kiv_add_gtest(test_pelvar_tsrecord SOURCES test_tsrecord.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01)
