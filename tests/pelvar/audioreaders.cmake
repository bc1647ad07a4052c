# The four kinds of audio reader on real inputs, in a sandboxed host (the
# network mixer's board stand-in on 128.0.0.1).
kiv_add_gtest(test_pelvar_audioreaders SOURCES test_audioreaders.cpp LIBS pelvar kiv_mixboard kiv_testsupport SANDBOX)
target_include_directories(test_pelvar_audioreaders PRIVATE ${CMAKE_SOURCE_DIR}/pelvar)
