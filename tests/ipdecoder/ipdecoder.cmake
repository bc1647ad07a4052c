# The IP decoder program's routines in an IP decoder host: the DIP value
# and output type, the audio chips' rows, the event callback's vocabulary
# against the program's own controller, and the pipelines walked by the
# event thread while the running controller rebuilds them. One host, the
# controller's sources under AddressSanitizer (in the ThreadSanitizer tree
# as they are).
set(kiv_ipdecoder_tests test_ipdecoder_app.cpp)
if(KIV_TSAN)
  kiv_add_gtest(test_ipdecoder_app SOURCES ${kiv_ipdecoder_tests}
    LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
else()
  file(GLOB kiv_ipdecoder_sources ${CMAKE_SOURCE_DIR}/ipdecoder/decoder_oskerin*.cpp)
  kiv_add_asan_gtest(test_ipdecoder_app_asan SOURCES ${kiv_ipdecoder_tests} ${kiv_ipdecoder_sources}
    ${CMAKE_SOURCE_DIR}/ipdecoder/ipdecoderapp.cpp
    LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
endif()
foreach(t test_ipdecoder_app test_ipdecoder_app_asan)
  if(TARGET ${t})
  endif()
endforeach()
