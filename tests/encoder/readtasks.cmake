# The audio cache with senders that note what reaches them.
kiv_add_gtest(test_encoder_audiocache SOURCES test_audiocache.cpp LIBS encoder kiv_testsupport)
# The read tasks on real task threads, in a sandboxed host (group senders,
# the packet tap); again built with AddressSanitizer for the stop paths.
file(GLOB kiv_readtask_sources ${CMAKE_SOURCE_DIR}/encoder/*streamreadandsendtask.cpp
     ${CMAKE_SOURCE_DIR}/encoder/audiocache.cpp)
kiv_add_gtest(test_encoder_readtasks SOURCES test_readtasks.cpp LIBS encoder kiv_testsupport SANDBOX)
kiv_add_asan_gtest(test_encoder_readtasks_asan SOURCES test_readtasks.cpp ${kiv_readtask_sources}
  LIBS encoder kiv_testsupport SANDBOX)
# The video task behind the real input, processing group and x264 encoder.
kiv_add_gtest(test_encoder_videotask_x264 SOURCES test_videotask_x264.cpp LIBS encoder kiv_testsupport SANDBOX)
# The read-and-send objects in a host with a known MAC (the default groups
# derive from it); the device-type-6 mixer comes from the encoder-recorder's
# sources. Again built with AddressSanitizer over the objects' own sources
# (Stop while the tasks and the mixer run).
set(kiv_rs_host --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
file(GLOB kiv_rs_sources ${CMAKE_SOURCE_DIR}/encoder/*streamreadandsender.cpp
     ${CMAKE_SOURCE_DIR}/encoder/*streamreadandsendtask.cpp ${CMAKE_SOURCE_DIR}/encoder/audiocache.cpp
     ${CMAKE_SOURCE_DIR}/encoder/aud2tsstreamproxysender.cpp)
kiv_add_gtest(test_encoder_streamreadandsender SOURCES test_streamreadandsender.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS ${kiv_rs_host})
# (The mixer's own sources, not the pelvar library: its disk code pulls in
# libparted, whose start-up code the sanitizer rejects.)
file(GLOB kiv_rs_mixer_sources ${CMAKE_SOURCE_DIR}/pelvar/audio*mixer.cpp ${CMAKE_SOURCE_DIR}/pelvar/hdmi*.cpp)
kiv_add_asan_gtest(test_encoder_streamreadandsender_asan SOURCES test_streamreadandsender.cpp ${kiv_rs_sources}
  ${kiv_rs_mixer_sources} LIBS encoder kiv_testsupport SANDBOX HOST_ARGS ${kiv_rs_host})
foreach(t test_encoder_streamreadandsender test_encoder_streamreadandsender_asan)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/pelvar)
  endif()
endforeach()
# The MJPEG preview: sender, sending path, settings and UpdateConfig (the
# settings file at its real path inside the host).
kiv_add_gtest(test_encoder_mjpeg SOURCES test_mjpeg.cpp LIBS encoder kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
