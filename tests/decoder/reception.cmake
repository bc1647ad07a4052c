# Stream reception: the header reader and format detection (under the
# AddressSanitizer gate a read past a datagram's end fails), and the
# receivers, the master/backup table and the group leave in sandboxed hosts.
kiv_writer_test(test_decoder_framedetect SOURCES test_framedetect.cpp LIBS decoder kiv_testsupport)
kiv_add_gtest(test_decoder_streamreceiver SOURCES test_streamreceiver.cpp LIBS decoder kiv_testsupport SANDBOX)
kiv_add_gtest(test_decoder_failover SOURCES test_failover.cpp LIBS decoder kiv_testsupport SANDBOX)
kiv_add_gtest(test_decoder_handlermixer SOURCES test_handlermixer.cpp LIBS decoder kiv_testsupport SANDBOX)
kiv_add_gtest(test_decoder_speifps SOURCES test_speifps.cpp LIBS decoder kiv_testsupport SANDBOX)
# A receiver as one process, for the two-host test.
add_executable(kiv_recvhost recvhost.cpp)
target_link_libraries(kiv_recvhost PRIVATE decoder kiv_testsupport)
# Two hosts on a bridge: three receivers and a request in one, the sender and
# the captures in the other.
kiv_add_script_test(test_decoder_reception_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/reception_e2e.sh
  $<TARGET_FILE:kiv_recvhost> TIMEOUT 300)
