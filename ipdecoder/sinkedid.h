// What the IP decoder's output monitors (the VGA monitor, the SI9334's HDMI
// sink) make of a display's EDID: the preferred output timing among its
// detailed, standard and established timings, and the dump of a block that
// could not be parsed.
#ifndef IPDECODER_SINKEDID_H
#define IPDECODER_SINKEDID_H

#include <cstdio>
#include <string>

#include "baselib/ostypes.h"
#include "mpp/edid.h"

#include "hi_vo_types.h"

enum { SINK_EDID_LINE_BYTES = 16, SINK_EDID_LINES = 8 };

// The parsed EDID (the caller deletes it), logging "decode the edid OK.";
// nullptr when it does not parse, after logging "decode the edid failed."
// and printing the first 128 bytes (SinkEdid_PrintBlock).
T_EdidInfo* SinkEdid_Parse(const char* i_pszSink, const UInt8* i_pu8Edid, UInt32 i_u32Length);

// The first candidate with a 60 Hz interface sync: each detailed timing of
// block 0 that is progressive, then each standard and each established
// timing whose refresh rate is 60 (each logged as it is tried);
// VO_OUTPUT_BUTT when none has one.
VO_INTF_SYNC_E SinkEdid_PreferredSync(const T_EdidInfo* i_pInfo);

// One line of sixteen bytes: " %02x" each, " |" after every fourth, newline.
std::string SinkEdid_LineText(const UInt8* i_pu8Bytes);
void SinkEdid_PrintLine(FILE* o_pFile, const UInt8* i_pu8Bytes);
// The first 128 bytes on standard output, eight lines each headed
// " sink <i_pszSink> EDID [%08XH]: " with the line's offset.
void SinkEdid_PrintBlock(const char* i_pszSink, const UInt8* i_pu8Edid);

#endif
