# The EDID parser over arbitrary bytes, seeded with an analog monitor, an
# HDMI TV with a CEA block and an EDID whose timings have zero totals.
kiv_fuzz_lib_sources(edid_mpp mpp edid.cpp)
kiv_add_fuzz(edid
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_edid.cpp
  LIBS_SOURCES ${edid_mpp}
  INCLUDES ${CMAKE_SOURCE_DIR}/mpp
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
