kiv_add_gtest(test_baselib_xmlparamfile SOURCES test_xmlparamfile.cpp LIBS baselib kiv_testsupport)
kiv_add_gtest(test_baselib_paramtable SOURCES test_paramtable.cpp LIBS baselib kiv_testsupport)
# The programs' own default lists (headers only), which their start-ups give.
target_include_directories(test_baselib_paramtable PRIVATE ${CMAKE_SOURCE_DIR}/pelvar ${CMAKE_SOURCE_DIR}/generic_decoder
  ${CMAKE_SOURCE_DIR}/ipdecoder ${CMAKE_SOURCE_DIR}/encoder_l)
kiv_add_gtest(test_baselib_globals SOURCES test_globals.cpp LIBS baselib)

add_executable(kiv_watchdog_helper watchdog_helper.cpp)
target_link_libraries(kiv_watchdog_helper PRIVATE baselib)
kiv_add_gtest(test_baselib_watchdog SOURCES test_watchdog.cpp LIBS baselib kiv_testsupport TIMEOUT 120)
target_compile_definitions(test_baselib_watchdog PRIVATE KIV_WATCHDOG_HELPER="$<TARGET_FILE:kiv_watchdog_helper>")
add_dependencies(test_baselib_watchdog kiv_watchdog_helper)
kiv_add_gtest(test_baselib_signalhandler SOURCES test_signalhandler.cpp LIBS baselib kiv_testsupport)
kiv_add_gtest(test_baselib_paramfile_host SOURCES test_paramfile_host.cpp LIBS baselib SANDBOX)
kiv_add_gtest(test_baselib_pidlock SOURCES test_pidlock.cpp LIBS baselib kiv_testsupport)
