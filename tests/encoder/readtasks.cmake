# The audio cache with senders that note what reaches them.
kiv_add_gtest(test_encoder_audiocache SOURCES test_audiocache.cpp LIBS encoder kiv_testsupport)
# The read tasks on real task threads, in a sandboxed host (group senders,
# the packet tap); again built with AddressSanitizer for the stop paths.
file(GLOB kiv_readtask_sources ${CMAKE_SOURCE_DIR}/encoder/*streamreadandsendtask.cpp
     ${CMAKE_SOURCE_DIR}/encoder/audiocache.cpp)
kiv_add_gtest(test_encoder_readtasks SOURCES test_readtasks.cpp LIBS encoder kiv_testsupport SANDBOX)
kiv_add_gtest(test_encoder_readtasks_asan SOURCES test_readtasks.cpp ${kiv_readtask_sources}
  LIBS encoder kiv_testsupport SANDBOX)
target_compile_options(test_encoder_readtasks_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(test_encoder_readtasks_asan PRIVATE -fsanitize=address)
# The video task behind the real input, processing group and x264 encoder.
kiv_add_gtest(test_encoder_videotask_x264 SOURCES test_videotask_x264.cpp LIBS encoder kiv_testsupport SANDBOX)
target_include_directories(test_encoder_videotask_x264 PRIVATE ${CMAKE_SOURCE_DIR}/tests/tslib)
