find_package(PNG REQUIRED)
kiv_add_gtest(test_mpp_video_pipeline SOURCES test_video_pipeline.cpp LIBS mpp kiv_testsupport PNG::PNG SIMCTL)
kiv_add_gtest(test_mpp_vi SOURCES test_vi.cpp LIBS mpp kiv_testsupport)
kiv_add_gtest(test_mpp_vpss SOURCES test_vpss.cpp LIBS mpp kiv_testsupport)
kiv_add_gtest(test_mpp_vo SOURCES test_vo.cpp LIBS mpp kiv_testsupport)
kiv_add_gtest(test_mpp_userpic SOURCES test_userpic.cpp LIBS mpp kiv_testsupport SANDBOX)
# The committed glyph table is what the generator makes of the console font.
kiv_add_script_test(test_mpp_glyphs_generated COMMAND sh -c
  "out=$(mktemp) && ${CMAKE_SOURCE_DIR}/scripts/gen_glyphs /usr/share/consolefonts/default8x16.psf.gz \"$out\" && cmp \"$out\" ${CMAKE_SOURCE_DIR}/mpp/asciifont.inc; r=$?; rm -f \"$out\"; exit $r")
