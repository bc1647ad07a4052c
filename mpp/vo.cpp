#include "vo.h"

#include "logger.h"

#include <strings.h>

// {width, height, frame rate}; interlaced rows carry the frame rate
// (1080I_50 is 25).
const UInt32 CVO::s_u32VOIntfWHFTable[VO_OUTPUT_BUTT + 1][3] = {
    {720, 576, 25},   {720, 480, 30},   {1920, 1080, 24}, {1920, 1080, 25}, {1920, 1080, 30},
    {1280, 720, 50},  {1280, 720, 60},  {1920, 1080, 25}, {1920, 1080, 30}, {1920, 1080, 50},
    {1920, 1080, 60}, {720, 576, 50},   {720, 480, 60},   {800, 600, 60},   {1024, 768, 60},
    {1280, 1024, 60}, {1366, 768, 60},  {1440, 900, 60},  {1280, 800, 60},  {1600, 1200, 60},
    {1680, 1050, 60}, {1920, 1200, 60}, {640, 480, 60},   {1280, 768, 60},  {0, 0, 0},
};

const char* const CVO::s_u32VOIntfDescTable[VO_OUTPUT_BUTT + 1] = {
    "PAL",          "NTSC",         "1080P_24",     "1080P_25",     "1080P_30",    "720P_50",    "720P_60",
    "1080I_50",     "1080I_60",     "1080P_50",     "1080P_60",     "576P_50",     "480P_60",    "800X600_60",
    "1024X768_60",  "1280X1024_60", "1366X768_60",  "1440X900_60",  "1280X800_60", "1600X1200_60",
    "1680X1050_60", "1920X1200_60", "640X480_60",   "1280X768_60",  "NO_SUPPORT",
};

Bool CVO::GetVOWH(VO_INTF_SYNC_E i_enIntfSync, UInt32* o_pu32Width, UInt32* o_pu32Height, UInt32* o_pu32FrmRate)
{
    int s32Sync = static_cast<int>(i_enIntfSync);
    bool bKnown = s32Sync >= 0 && s32Sync < VO_OUTPUT_BUTT;
    *o_pu32Width = bKnown ? s_u32VOIntfWHFTable[s32Sync][0] : 0;
    *o_pu32Height = bKnown ? s_u32VOIntfWHFTable[s32Sync][1] : 0;
    *o_pu32FrmRate = bKnown ? s_u32VOIntfWHFTable[s32Sync][2] : 0;
    if (!bKnown)
        LOG_ERROR("GetVOWH <%d> err", s32Sync);
    return bKnown ? TRUE : FALSE;
}

VO_INTF_SYNC_E CVO::GetIntfSyncByWHF(UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32FrmRate)
{
    for (int i = 0; s_u32VOIntfWHFTable[i][0] != 0; ++i) {
        if (s_u32VOIntfWHFTable[i][0] == i_u32Width && s_u32VOIntfWHFTable[i][1] == i_u32Height &&
            s_u32VOIntfWHFTable[i][2] == i_u32FrmRate)
            return static_cast<VO_INTF_SYNC_E>(i);
    }
    return VO_OUTPUT_BUTT;
}

const char* CVO::GetIntfSyncName(VO_INTF_SYNC_E i_enIntfSync)
{
    int s32Sync = static_cast<int>(i_enIntfSync);
    return (s32Sync >= 0 && s32Sync < VO_OUTPUT_BUTT) ? s_u32VOIntfDescTable[s32Sync] : "NO_SUPPORT";
}

VO_INTF_SYNC_E CVO::GetIntfSyncByName(const char* i_pszName)
{
    if (i_pszName == nullptr)
        return VO_OUTPUT_BUTT;
    // Settings written by size rather than by name.
    if (strcasecmp(i_pszName, "1920X1080_60") == 0)
        i_pszName = "1080P_60";
    else if (strcasecmp(i_pszName, "1280X720_60") == 0)
        i_pszName = "720P_60";
    for (int i = 0; i <= VO_OUTPUT_BUTT; ++i) {
        if (strcasecmp(i_pszName, s_u32VOIntfDescTable[i]) == 0)
            return static_cast<VO_INTF_SYNC_E>(i);
    }
    return VO_OUTPUT_BUTT;
}
