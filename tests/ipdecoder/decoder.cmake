# The IP decoder's controller: event word, priorities, virtual output
# layout and display rate, window lists and crops, and its build of the
# stream writer, against the media stand-in in an IP decoder host (simctl
# reads the composed virtual output from the board file).
kiv_add_gtest(test_ipdecoder_decoder
  SOURCES test_decoder_events.cpp test_decoder_vvo.cpp test_decoder_crop.cpp test_decoder_writer.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
# The wall's windows with real pipelines in an IP decoder host (the event
# thread walks the pipelines while the controller changes them; the
# AddressSanitizer gate checks every access).
kiv_add_gtest(test_ipdecoder_decoder_windows SOURCES test_decoder_windows.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder)
# Applying source_select (reconnect, video-wall change, switch texts, base
# map) with real pipelines in an IP decoder host.
kiv_add_gtest(test_ipdecoder_decoder_reconnect SOURCES test_decoder_reconnect.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder)
# The on-screen display on output device 1 and the no-source picture at a
# stream loss, in an IP decoder host.
kiv_add_gtest(test_ipdecoder_decoder_osd SOURCES test_decoder_osd.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder)
