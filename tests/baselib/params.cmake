kiv_add_gtest(test_baselib_xmlparamfile SOURCES test_xmlparamfile.cpp LIBS baselib)
kiv_add_gtest(test_baselib_paramtable SOURCES test_paramtable.cpp LIBS baselib)
kiv_add_gtest(test_baselib_globals SOURCES test_globals.cpp LIBS baselib)
