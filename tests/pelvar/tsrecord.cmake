# In a sandboxed host: "eth0" has a known hardware address and each test
# mounts its own size-limited tmpfs on "/mnt" as the disk.
kiv_add_gtest(test_pelvar_tsrecord SOURCES test_tsrecord.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01)
# The real HD TS sender's record tee into the recorder, against the
# datagrams a tap on "eth0" sees; H.264 and PCM made by ffmpeg.
kiv_add_gtest(test_pelvar_tsrecord_tee SOURCES test_tsrecord_tee.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01)
# The write path against writes refused as each file system refuses them on
# a full disk, or as a failing disk does, and against a free count that
# cannot be read: the recorder's writes go through the test's wrapper, its
# statfs64 through the test's own.
# ALONE: write() and statfs64() are replaced for its whole program.
kiv_add_gtest(test_pelvar_tsrecord_write SOURCES test_tsrecord_write.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01 ALONE)
target_link_options(test_pelvar_tsrecord_write PRIVATE -Wl,--wrap=write)
