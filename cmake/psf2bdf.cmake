# cmake -DIN=<font.psf> -DOUT=<font.bdf> -P psf2bdf.cmake
# Writes the printable ASCII glyphs of an uncompressed 8 × 16 PSF version 1
# console font as a BDF font, the bitmap format that ffmpeg's drawtext
# (FreeType) reads, so that build-time pictures carry the console's letters.
file(READ ${IN} psf HEX)
string(SUBSTRING "${psf}" 0 4 magic)
string(SUBSTRING "${psf}" 6 2 height)
if(NOT magic STREQUAL "3604" OR NOT height STREQUAL "10")
  message(FATAL_ERROR "${IN} is not an 8x16 PSF version 1 font")
endif()
set(bdf "STARTFONT 2.1\nFONT -console-fixed-medium-r-normal--16-160-72-72-c-80-iso8859-1\nSIZE 16 72 72\n")
string(APPEND bdf "FONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 3\nPIXEL_SIZE 16\nFONT_ASCENT 12\nFONT_DESCENT 4\nENDPROPERTIES\nCHARS 95\n")
foreach(code RANGE 32 126)
  string(APPEND bdf "STARTCHAR c${code}\nENCODING ${code}\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n")
  # Glyph rows follow the 4-byte header, 16 bytes per glyph.
  math(EXPR offset "(4 + ${code} * 16) * 2")
  foreach(row RANGE 15)
    math(EXPR at "${offset} + ${row} * 2")
    string(SUBSTRING "${psf}" ${at} 2 byte)
    string(TOUPPER "${byte}" byte)
    string(APPEND bdf "${byte}\n")
  endforeach()
  string(APPEND bdf "ENDCHAR\n")
endforeach()
string(APPEND bdf "ENDFONT\n")
file(WRITE ${OUT} "${bdf}")
