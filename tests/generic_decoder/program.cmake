# The generic decoder program's controller.
kiv_add_gtest(test_generic_decoder_controller SOURCES test_decoder_controller.cpp
  LIBS generic_decoder_parts kiv_testsupport)
# The program's local events and signals, and its on-screen display on the
# frame-buffer stand-in, in a decoder host.
kiv_add_gtest(test_generic_decoder_program SOURCES test_decoder_events.cpp test_decoder_osd.cpp
  LIBS generic_decoder_parts kiv_media kiv_testsupport
  SANDBOX HOST_ARGS --board-kind decoder)
# The generic decoder's builds of the reception pipeline and the writer, on
# a generic decoder board (the EP91A1K model, the no-source pictures).
kiv_add_gtest(test_generic_decoder_build SOURCES test_decoderbuild.cpp
  LIBS generic_decoder_parts kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind decoder)
add_dependencies(test_generic_decoder_build decoder_share)
# The program's end: a switch time-out armed while it stops never fires
# into the stopped pools.
kiv_add_gtest(test_generic_decoder_programstop SOURCES test_programstop.cpp
  LIBS generic_decoder_parts kiv_testsupport)
