# The mix sender and its readers in a sandboxed host with a known MAC (the
# groups derive from it); again built with AddressSanitizer over the mix
# sender's own sources (accumulators, queues, stops during a busy mix).
set(kiv_audiomix_host --mac 00:11:22:3A:BC:DE --addr 10.0.0.6/24)
file(GLOB kiv_pelvar_sources ${CMAKE_SOURCE_DIR}/pelvar/audio*mixer.cpp ${CMAKE_SOURCE_DIR}/pelvar/hdmi*.cpp)
kiv_add_gtest(test_pelvar_audiomix SOURCES test_audiomix.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS ${kiv_audiomix_host})
kiv_add_asan_gtest(test_pelvar_audiomix_asan SOURCES test_audiomix.cpp ${kiv_pelvar_sources}
  LIBS encoder kiv_testsupport SANDBOX HOST_ARGS ${kiv_audiomix_host})
foreach(t test_pelvar_audiomix test_pelvar_audiomix_asan)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/pelvar)
  endif()
endforeach()
