# The IP decoder's controller: event word, priorities, virtual output
# layout and display rate, window lists and crops, and its build of the
# stream writer, against the media stand-in in an IP decoder host (simctl
# reads the composed virtual output from the board file).
kiv_add_gtest(test_ipdecoder_decoder
  SOURCES test_decoder_events.cpp test_decoder_vvo.cpp test_decoder_crop.cpp test_decoder_writer.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
# The wall's windows with real pipelines in an IP decoder host, once as is
# and once with the controller's sources built with AddressSanitizer (the
# event thread walks the pipelines while the controller changes them).
foreach(t test_ipdecoder_decoder_windows test_ipdecoder_decoder_windows_asan)
  if(t MATCHES "_asan$")
    file(GLOB kiv_decoder_oskerin_sources ${CMAKE_SOURCE_DIR}/ipdecoder/decoder_oskerin*.cpp)
    kiv_add_asan_gtest(${t} SOURCES test_decoder_windows.cpp ${kiv_decoder_oskerin_sources}
      LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder)
  else()
    kiv_add_gtest(${t} SOURCES test_decoder_windows.cpp
      LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder)
  endif()
  if(TARGET ${t})
  endif()
endforeach()
# Applying source_select (reconnect, video-wall change, switch texts, base
# map) with real pipelines, and the on-screen display on output device 1, in
# an IP decoder host.
kiv_add_gtest(test_ipdecoder_decoder_reconnect SOURCES test_decoder_reconnect.cpp test_decoder_osd.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder)
