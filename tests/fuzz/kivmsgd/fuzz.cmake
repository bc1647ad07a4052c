# The management daemon's request handling: a datagram plus the contents of
# the files it reads (host name, status file, monitor and version files).
set(kivmsgd_dir ${CMAKE_SOURCE_DIR}/tools/kivmsgd)
kiv_fuzz_lib_sources(kivmsgd_daemon kivmsg kivmsg.cpp msgfactory.cpp infosources.cpp loginforeq.cpp deviceinforeq.cpp
                     fielddeviceinforeqs.cpp xmldeviceinforeqs.cpp)
kiv_fuzz_lib_sources(kivmsgd_eeprom extdrv_eeprom eeprom_manu.cpp)
kiv_fuzz_lib_sources(kivmsgd_baselib baselib xmlparamfile.cpp safesave.cpp paramtable.cpp mutex.cpp stringparser.cpp logger.cpp fatalcheck.cpp
                     globals.cpp netutils.cpp)
kiv_add_fuzz(kivmsgd
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kivmsgd.cpp
  LIBS_SOURCES ${kivmsgd_daemon} ${kivmsgd_eeprom} ${kivmsgd_baselib}
  INCLUDES ${kivmsgd_dir} ${CMAKE_SOURCE_DIR}/extdrv/eeprom/include
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 45)
