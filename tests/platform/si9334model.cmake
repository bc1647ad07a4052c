# The SI9334 model on a private board of the test process: identity, status,
# reset line, internal window, InfoFrame slots, CEC frames and DDC gate.
kiv_add_gtest(test_platform_si9334model SOURCES test_si9334model.cpp LIBS kiv_board kiv_testsupport)
