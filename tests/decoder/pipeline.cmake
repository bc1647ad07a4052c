# Receive-and-write pipelines: address lists, construction and names.
kiv_add_gtest(test_decoder_receiveandwriter SOURCES test_streamreceiveandwriter.cpp LIBS decoder kiv_testsupport)
# The auto-detecting pipeline in a sandboxed host.
kiv_add_gtest(test_decoder_receiveandwriter_pipeline SOURCES test_receiveandwriter_pipeline.cpp
  LIBS decoder kiv_testsupport SANDBOX)
