# The management daemon's request handling: a datagram plus the contents of
# the files it reads (host name, status file, monitor and version files).
set(kivmsgd_dir ${CMAKE_SOURCE_DIR}/tools/kivmsgd)
set(baselib_dir ${CMAKE_SOURCE_DIR}/baselib)
kiv_add_fuzz(kivmsgd
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kivmsgd.cpp
  LIBS_SOURCES ${kivmsgd_dir}/kivmsg.cpp ${kivmsgd_dir}/msgfactory.cpp ${kivmsgd_dir}/infosources.cpp
               ${kivmsgd_dir}/loginforeq.cpp ${kivmsgd_dir}/deviceinforeq.cpp
               ${kivmsgd_dir}/fielddeviceinforeqs.cpp ${kivmsgd_dir}/xmldeviceinforeqs.cpp
               ${CMAKE_SOURCE_DIR}/extdrv/eeprom/eeprom_manu.cpp
               ${baselib_dir}/xmlparamfile.cpp ${baselib_dir}/safesave.cpp ${baselib_dir}/stringparser.cpp ${baselib_dir}/logger.cpp
               ${baselib_dir}/fatalcheck.cpp ${baselib_dir}/globals.cpp ${baselib_dir}/netutils.cpp
  INCLUDES ${kivmsgd_dir} ${CMAKE_SOURCE_DIR}/extdrv/eeprom/include
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 45)
