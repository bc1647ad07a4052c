# Sandboxed: the no-source picture is read from /usr/local/share.
kiv_writer_test(test_decoder_avstreamwriter SOURCES test_avstreamwriter.cpp LIBS decoder kiv_testsupport SANDBOX)
add_dependencies(test_decoder_avstreamwriter decoder_share)
kiv_writer_test(test_decoder_frametimewriter SOURCES test_frametimewriter.cpp LIBS decoder kiv_testsupport)
# The decoding path to the output's PNG and the statistics query port.
find_package(PNG REQUIRED)
kiv_add_gtest(test_decoder_writer_pipeline SOURCES test_writer_pipeline.cpp
  LIBS decoder kiv_testsupport PNG::PNG SANDBOX SIMCTL)
add_dependencies(test_decoder_writer_pipeline decoder_share)
# The 704 × 576 no-source picture, read against the console font.
kiv_add_gtest(test_decoder_nosourcepicture SOURCES test_nosourcepicture.cpp LIBS kiv_media)
kiv_test_definitions(test_decoder_nosourcepicture
  NOSOURCE_704_PIC="${CMAKE_BINARY_DIR}/share/pic_704_576_p420_novideo01.yuv")
add_dependencies(test_decoder_nosourcepicture decoder_share)
