# The controller's computations in-process on a sandboxed host of the lite
# encoder's board: the input switch and its register log, the source names,
# the write-back of the running source, the rate-control set-up.
kiv_add_gtest(test_encoder_l_controller SOURCES test_encoder_l.cpp LIBS encoder_l kiv_board kiv_testsupport SANDBOX
  HOST_ARGS --board-kind encoderlite)
# The write-back of the running source against a damaged parameter file.
kiv_add_gtest(test_encoder_l_damagedparams SOURCES test_damagedparams.cpp LIBS encoder_l kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind encoderlite)
# The programs' and their drivers' checks stay in the release build: the lite
# encoder's and the ADV7441's, the encoder-recorder's and the ADV7844's, the
# reception library's (in the generic decoder).
kiv_add_script_test(test_encoder_l_release_checks COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release_checks.sh
  $<TARGET_FILE:encoderlite> $<TARGET_FILE:encrec> $<TARGET_FILE:generic_decoder> TIMEOUT 60)
# Its switch listeners start only after its settings are loaded.
kiv_add_script_test(test_encoder_l_listeners COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/listeners_after_load.sh
  $<TARGET_FILE:encoderlite> SANDBOX HOST_ARGS --board-kind encoderlite TIMEOUT 120)
