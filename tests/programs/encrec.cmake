# The encoder-recorder as a process in an appliance host (board kind
# "encrec", the MAC its stream address and record folder come from).
kiv_add_script_test(test_programs_encrec COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/encrec_run.sh SANDBOX TIMEOUT 300
  HOST_ARGS --hostname Pelvar-020000123456 --mac 02:00:00:12:34:56 --board-kind encrec)
# Its streams on the wire: a second host captures them.
kiv_add_script_test(test_programs_encrec_wire COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/encrec_wire.sh TIMEOUT 600)
# The appliance's steps in one run: recording by hand and automatic, a
# protected source, playback, a kivconfig import, no signal and standby.
kiv_add_script_test(test_programs_encrec_scenario COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/encrec_scenario.sh
  TIMEOUT 900)
# Recording onto a FAT and an exFAT disk that another writer fills while a
# recording is open: older recordings make room, then buffers are dropped
# until the disk has room again, and every file ends at a whole packet.
kiv_add_script_test(test_programs_encrec_fulldisk COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/encrec_fulldisk.sh TIMEOUT 900)
