# The audio cache with senders that note what reaches them.
kiv_add_gtest(test_encoder_audiocache SOURCES test_audiocache.cpp LIBS encoder kiv_testsupport)
# The read tasks on real task threads, in a sandboxed host (group senders,
# the packet tap); the AddressSanitizer gate runs it for the stop paths.
kiv_add_gtest(test_encoder_readtasks SOURCES test_readtasks.cpp LIBS encoder kiv_testsupport SANDBOX)
# The video task behind the real input, processing group and x264 encoder.
kiv_add_gtest(test_encoder_videotask_x264 SOURCES test_videotask_x264.cpp LIBS encoder kiv_testsupport SANDBOX)
# The read-and-send objects in a host with a known MAC (the default groups
# derive from it). The AddressSanitizer gate runs it over the instrumented
# objects (Stop while the tasks run).
kiv_add_gtest(test_encoder_streamreadandsender SOURCES test_streamreadandsender.cpp LIBS encoder kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
# The MJPEG preview: sender, sending path, settings and UpdateConfig (the
# settings file at its real path inside the host).
kiv_add_gtest(test_encoder_mjpeg SOURCES test_mjpeg.cpp LIBS encoder kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
