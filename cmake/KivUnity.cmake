# Unity builds of the product's libraries and programs: each target's
# sources compile in batches of up to KIV_UNITY_BATCH, each batch one
# translation unit, which parses the system and library headers once per
# batch instead of once per source (parsing them was most of a source's
# compile time) and instantiates the common templates once. The tests are
# made after kiv_unity_end(), without it: a folder's test sources build one
# program, in batches of their own (KIV_TEST_BATCH, cmake/KivTest.cmake),
# each source in a namespace of its own.
#
# A source that defines a file-local helper, constant or macro under a name
# that another source of its target also defines locally stays a unit of
# its own (the list below); a new clash shows as a redefinition error and
# its file joins the list. KIV_UNITY=OFF builds every source on its own.
option(KIV_UNITY "Build the product's targets in unity batches" ON)
set(KIV_UNITY_BATCH 16)

set(KIV_UNITY_ALONE
  decoder/frameinfoparser.cpp
  decoder/rawaudiostreamreceiver.cpp
  decoder/tsstreamreceiver.cpp
  encoder/mjpegencoder.cpp
  encoder_l/encoder_l_venc.cpp
  extdrv/adv7441/adv7441_std.cpp
  ipdecoder/decoder_reconnect.cpp
  ipdecoder/ipdecoderapp.cpp
  ipdecoder/si9334_hdcp.cpp
  ipdecoder/si9334_video.cpp
  mpp/pca9547.cpp
  pelvar/7844vgainputdetect.cpp
  pelvar/audiocardcontroller.cpp
  pelvar/encoder7844_playback.cpp
  pelvar/encoder7844_status.cpp
  pelvar/epf021acontroller.cpp
  pelvar/inputdetect.cpp
  platform/board/adv7844model.cpp
  platform/media/mediavenc.cpp
  platform/media/mediavi.cpp
  platform/media/mediavpss.cpp
  platform/media/mpi_ao.cpp
  platform/media/mpi_sys.cpp
  platform/media/mpi_venc.cpp
  platform/media/mpi_vi.cpp
  platform/media/mpi_vo.cpp
  platform/media/mpi_vpss.cpp
  platform/simctl/decoderboardcmd.cpp
  platform/simctl/eepromcmd.cpp
  platform/simctl/main.cpp
  platform/simctl/si9334cmd.cpp
  recorder/streamdatahdl.cpp
  tslib/tspacker.cpp
  tslib/tsparser.cpp)

# Before the product's folders are added.
macro(kiv_unity_begin)
  if(KIV_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KIV_UNITY_BATCH})
  endif()
endmacro()

# After them: the tests' targets are made without it, and the listed
# sources leave their batches (a source's properties belong to the folder
# whose CMakeLists.txt makes its target).
macro(kiv_unity_end)
  set(CMAKE_UNITY_BUILD OFF)
  foreach(src ${KIV_UNITY_ALONE})
    get_filename_component(dir ${CMAKE_SOURCE_DIR}/${src} DIRECTORY)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${src})
      set_source_files_properties(${CMAKE_SOURCE_DIR}/${src} DIRECTORY ${dir}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endmacro()
