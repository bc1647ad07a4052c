# One pass of the encoder-recorder's automatic recording at a time.
kiv_add_gtest(test_pelvar_autorecord SOURCES test_autorecord.cpp LIBS pelvar)
