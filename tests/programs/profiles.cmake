# Each appliance's state of the lower libraries (its program profile), the
# values each program runs with, in one table.
kiv_add_gtest(test_programs_profiles SOURCES test_programprofiles.cpp
  LIBS pelvar encoder_l generic_decoder_parts ipdecoder_parts kiv_testsupport)
