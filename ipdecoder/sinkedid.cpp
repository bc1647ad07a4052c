/*
 * Picks a 60 Hz output sync for a display from its EDID and prints EDID bytes as hexadecimal text.
 * A caller first gets a parsed structure from SinkEdid_Parse, checks it for nullptr, and then
 * hands it to SinkEdid_PreferredSync. That walk goes from detailed to standard to established
 * timings, and stops at the first size for which CVO knows a sync. The text helpers build on one
 * another: a block is printed line by line, and a line is formatted by SinkEdid_LineText.
 */
#include "sinkedid.h"

#include "baselib/logger.h"
#include "mpp/vo.h"

namespace {
VO_INTF_SYNC_E Sync60(SInt32 i_s32Width, SInt32 i_s32Height)
{
    return CVO::GetIntfSyncByWHF(UInt32(i_s32Width), UInt32(i_s32Height), 60);
}

// The first of the 60 Hz timings of a list with a sync; i_pszKind names
// the list in the log.
VO_INTF_SYNC_E FirstAt60(const T_EdidTiming* i_pTimings, UInt32 i_u32Count, const char* i_pszKind)
{
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        // Entries left at zero have refresh 0, so this test also passes over the unused tail of
        // the established list.
        if (i_pTimings[i].s32Refresh != 60)
            continue;
        LOG_DEBUG("got %d x %d in %s timings", i_pTimings[i].s32Width, i_pTimings[i].s32Height, i_pszKind);
        VO_INTF_SYNC_E eSync = Sync60(i_pTimings[i].s32Width, i_pTimings[i].s32Height);
        if (eSync != VO_OUTPUT_BUTT) {
            LOG_DEBUG("got the preferred timing <0x%X>(enum) from %s timings.", eSync, i_pszKind);
            return eSync;
        }
    }
    return VO_OUTPUT_BUTT;
}
} // namespace

T_EdidInfo* SinkEdid_Parse(const char* i_pszSink, const UInt8* i_pu8Edid, UInt32 i_u32Length)
{
    T_EdidInfo* pInfo = ParseEDID(i_pu8Edid, i_u32Length);
    if (pInfo == nullptr) {
        LOG_DEBUG("decode the edid failed.");
        SinkEdid_PrintBlock(i_pszSink, i_pu8Edid);
        return nullptr;
    }
    LOG_DEBUG("decode the edid OK.");
    return pInfo;
}

VO_INTF_SYNC_E SinkEdid_PreferredSync(const T_EdidInfo* i_pInfo)
{
    SInt32 s32Detailed = i_pInfo->s32DetailedCount < EDID_DETAILED_MAX ? i_pInfo->s32DetailedCount : EDID_DETAILED_MAX;
    for (SInt32 i = 0; i < s32Detailed; ++i) {
        const T_EdidDetailedTiming& stTiming = i_pInfo->astDetailed[i];
        // Only the size of a detailed timing is looked up, at 60 Hz; its own pixel clock plays no
        // part.
        if (stTiming.bInterlaced)
            continue;
        LOG_DEBUG("got %d x %d in detailed timings", stTiming.s32HActive, stTiming.s32VActive);
        VO_INTF_SYNC_E eSync = Sync60(stTiming.s32HActive, stTiming.s32VActive);
        if (eSync != VO_OUTPUT_BUTT) {
            LOG_DEBUG("got the preferred timing <0x%X>(enum) from detailed timings.", eSync);
            return eSync;
        }
    }
    VO_INTF_SYNC_E eSync = FirstAt60(i_pInfo->astStandard, EDID_STANDARD_MAX, "standard");
    // The established list is tried only after the whole standard list has given no sync.
    return eSync != VO_OUTPUT_BUTT ? eSync : FirstAt60(i_pInfo->astEstablished, EDID_ESTABLISHED_MAX, "established");
}

std::string SinkEdid_LineText(const UInt8* i_pu8Bytes)
{
    std::string strLine;
    char szByte[8];
    for (UInt32 i = 0; i < SINK_EDID_LINE_BYTES; ++i) {
        snprintf(szByte, sizeof szByte, " %02x", i_pu8Bytes[i]);
        strLine += szByte;
        // True for bytes 3, 7, 11 and 15, so the line also ends in a bar.
        if (i % 4 == 3)
            strLine += " |";
    }
    return strLine + "\n";
}

void SinkEdid_PrintLine(FILE* o_pFile, const UInt8* i_pu8Bytes)
{
    fputs(SinkEdid_LineText(i_pu8Bytes).c_str(), o_pFile);
}

void SinkEdid_PrintBlock(const char* i_pszSink, const UInt8* i_pu8Edid)
{
    for (UInt32 u32Line = 0; u32Line < SINK_EDID_LINES; ++u32Line) {
        printf(" sink %s EDID [%08XH]: ", i_pszSink, u32Line * SINK_EDID_LINE_BYTES);
        SinkEdid_PrintLine(stdout, i_pu8Edid + u32Line * SINK_EDID_LINE_BYTES);
    }
}
