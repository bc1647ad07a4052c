# Full-screen pictures made with ffmpeg at build time: one planar 4:2:0 frame
# each, for the build's share and map folders (scripts/kivhost copies them
# into each host's /usr/local/share and /usr/local/map).
#
# The decoders' pictures carry the test pictures' frame code, drawn here with
# the cell layout of platform/media/testpicturecode.h, so that a test can tell
# from any output which picture is shown. The two must change together.
find_program(KIV_FFMPEG ffmpeg REQUIRED)
set(KIV_PICTURES_MODULE ${CMAKE_CURRENT_LIST_FILE})
set(KIV_PICTURE_FONT /usr/share/fonts/truetype/freefont/FreeMono.ttf)
# The host's 8 × 16 console font (the one the video input stand-in writes
# with), which drawtext reads as BDF: glyphs drawn 1:1, no smoothing.
set(KIV_CONSOLE_PSF /usr/share/consolefonts/default8x16.psf.gz)

# kiv_picture(OUTPUT COLOUR SIZE FILTERS [DEPENDS...]): a picture of SIZE
# (<W>x<H>) in COLOUR with ffmpeg's video FILTERS drawn over it.
function(kiv_picture i_out i_colour i_size i_vf)
  get_filename_component(dir ${i_out} DIRECTORY)
  add_custom_command(OUTPUT ${i_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${KIV_FFMPEG} -loglevel error -y -f lavfi -i color=c=${i_colour}:s=${i_size}
            -vf "${i_vf}" -frames:v 1 -pix_fmt yuv420p -f rawvideo ${i_out}
    DEPENDS ${KIV_PICTURES_MODULE} ${ARGN}
    VERBATIM)
endfunction()

# The console font as BDF in the calling folder's build folder, its rule made
# once per folder.
function(kiv_console_font_bdf o_var)
  set(bdf ${CMAKE_CURRENT_BINARY_DIR}/console8x16.bdf)
  get_directory_property(made KIV_CONSOLE_BDF_RULE)
  if(NOT made)
    add_custom_command(OUTPUT ${bdf}
      COMMAND sh -c "gzip -dc '${KIV_CONSOLE_PSF}' > '${bdf}.psf'"
      COMMAND ${CMAKE_COMMAND} -DIN=${bdf}.psf -DOUT=${bdf} -P ${CMAKE_SOURCE_DIR}/cmake/psf2bdf.cmake
      DEPENDS ${KIV_CONSOLE_PSF} ${CMAKE_SOURCE_DIR}/cmake/psf2bdf.cmake
      VERBATIM)
    set_directory_properties(PROPERTIES KIV_CONSOLE_BDF_RULE TRUE)
  endif()
  set(${o_var} ${bdf} PARENT_SCOPE)
endfunction()

# The frame code band of a W × H picture as drawbox filters: 26 cells across
# the width from row 2H/3 (even), max(16, H/12) rows high; cell 0 white, cell
# 1 black, cells 2-9 the id, cells 10-25 the frame number (always 0 here); a
# one white, a zero black.
function(kiv_frame_code_filter i_w i_h i_id o_var)
  math(EXPR top "(${i_h} * 2 / 3) & ~1")
  math(EXPR rows "${i_h} / 12")
  if(rows LESS 16)
    set(rows 16)
  endif()
  set(f "drawbox=x=0:y=${top}:w=${i_w}:h=${rows}:color=black:t=fill")
  foreach(cell RANGE 0 9)
    set(bit 0)
    if(cell EQUAL 0)
      set(bit 1)
    elseif(cell GREATER 1)
      math(EXPR bit "(${i_id} >> (9 - ${cell})) & 1")
    endif()
    if(bit)
      math(EXPR x "${cell} * ${i_w} / 26")
      math(EXPR w "(${cell} + 1) * ${i_w} / 26 - ${x}")
      string(APPEND f ",drawbox=x=${x}:y=${top}:w=${w}:h=${rows}:color=white:t=fill")
    endif()
  endforeach()
  set(${o_var} "${f}" PARENT_SCOPE)
endfunction()

# kiv_coded_picture(OUTPUT COLOUR BAR_COLOUR ID [TEXT] [SIZE <W>x<H>] [CONSOLE_FONT]):
# a decoder's picture with a white frame, a bar across the middle and the
# frame code of ID. 1920 × 1080 unless SIZE says otherwise; the frame and bar
# scale with the size. TEXT is black on the bar in the TrueType face, or
# white in the console font with CONSOLE_FONT.
function(kiv_coded_picture i_out i_colour i_bar i_id)
  cmake_parse_arguments(P "CONSOLE_FONT" "SIZE" "" ${ARGN})
  set(size 1920x1080)
  if(P_SIZE)
    set(size ${P_SIZE})
  endif()
  string(REPLACE "x" ";" wh ${size})
  list(GET wh 0 pw)
  list(GET wh 1 ph)
  kiv_frame_code_filter(${pw} ${ph} ${i_id} code)
  math(EXPR inset "${pw} / 30")
  math(EXPR line "${pw} / 120")
  math(EXPR bar_h "${ph} * 2 / 27")
  math(EXPR bar_y "(${ph} - ${bar_h}) / 2")
  math(EXPR frame_w "${pw} - 2 * ${inset}")
  math(EXPR frame_h "${ph} - 2 * ${inset}")
  set(vf "drawbox=x=${inset}:y=${inset}:w=${frame_w}:h=${frame_h}:color=white:t=${line}")
  string(APPEND vf ",drawbox=x=0:y=${bar_y}:w=${pw}:h=${bar_h}:color=${i_bar}:t=fill")
  set(deps)
  if(P_UNPARSED_ARGUMENTS AND P_CONSOLE_FONT)
    kiv_console_font_bdf(bdf)
    string(APPEND vf ",drawtext=fontfile=${bdf}:text=${P_UNPARSED_ARGUMENTS}:fontsize=16:fontcolor=white")
    string(APPEND vf ":x=(w-tw)/2:y=(h-th)/2")
    list(APPEND deps ${bdf})
  elseif(P_UNPARSED_ARGUMENTS)
    math(EXPR text_y "${bar_y} + 8")
    string(APPEND vf ",drawtext=fontfile=${KIV_PICTURE_FONT}:text=${P_UNPARSED_ARGUMENTS}:fontsize=64:fontcolor=black")
    string(APPEND vf ":x=(w-tw)/2:y=${text_y}")
  endif()
  kiv_picture(${i_out} ${i_colour} ${size} "${vf},${code}" ${deps})
endfunction()
