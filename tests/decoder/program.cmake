# The generic decoder program's controller.
kiv_add_gtest(test_decoder_controller SOURCES test_decoder_controller.cpp
  LIBS decoder_program_parts kiv_testsupport)
target_include_directories(test_decoder_controller PRIVATE ${CMAKE_SOURCE_DIR}/tests/mpp)
