/*
 * Holds small helpers for the media wrappers: the size for a picture-size value, the value for a
 * size given as text, the memory zone for a unit's number, and the filling of an audio attribute
 * record. One table serves both directions of the size lookup, so its rows must keep the order of
 * the enum. Nothing here keeps state between calls.
 */
#include "mpp/mpp_glofun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "baselib/logger.h"

// {width, height} by MPP_PIC_SIZE_E. The odd rows are what the devices have
// always announced: 1400 × 1048 and 1680 × 1048, both 1364 × 768 and
// 1360 × 768, and 1920 × 1200 twice.
static const UInt32 s_u32PicSizeTable[MPP_PIC_BUTT + 1][2] = {
    {180, 144},  {360, 288},   {360, 576},   {720, 576},   {960, 576},   {180, 120},   {360, 240},
    {360, 480},  {720, 480},   {960, 480},   {320, 240},   {640, 480},   {800, 600},   {1024, 768},
    {1152, 864}, {1280, 1024}, {1400, 1048}, {1600, 1200}, {2048, 1536}, {400, 240},   {800, 480},
    {1024, 600}, {1280, 768},  {1364, 768},  {1440, 900},  {1680, 1048}, {1920, 1200}, {2560, 1600},
    {1280, 720}, {1920, 1080}, {1280, 800},  {1920, 1200}, {1360, 768},  {0, 0},
};

Bool GetPicSize(VIDEO_NORM_E i_enNorm, MPP_PIC_SIZE_E i_enPicSize, SIZE_S* o_pstSize)
{
    int s32Value = static_cast<int>(i_enPicSize);
    // The range check comes before the table access and shuts out the closing {0, 0} row. On
    // failure an output that exists is zeroed, so it cannot keep an old size. The norm reaches
    // only the log.
    if (s32Value < 0 || s32Value >= MPP_PIC_BUTT || o_pstSize == nullptr) {
        LOG_ERROR("GetPicSize para <%d><%d> err.", static_cast<int>(i_enNorm), static_cast<int>(MPP_PIC_BUTT));
        if (o_pstSize != nullptr) {
            o_pstSize->u32Width = 0;
            o_pstSize->u32Height = 0;
        }
        return FALSE;
    }
    o_pstSize->u32Width = s_u32PicSizeTable[s32Value][0];
    o_pstSize->u32Height = s_u32PicSizeTable[s32Value][1];
    return TRUE;
}

Bool GetPicSizeFromStr(char* i_pPicSizeStr, MPP_PIC_SIZE_E* o_pePicSize)
{
    if (i_pPicSizeStr == nullptr || o_pePicSize == nullptr)
        return FALSE;
    printf("i_pPicSizeStr <%s>\n", i_pPicSizeStr);

    // Only the text's own length is compared, so abbreviations ("q", "CI",
    // "48") and the empty text are accepted as the settings always were.
    size_t u32Len = strlen(i_pPicSizeStr);
    if (strncasecmp(i_pPicSizeStr, "qcif", u32Len) == 0) {
        *o_pePicSize = MPP_PIC_QCIF;
        return TRUE;
    }
    if (strncasecmp(i_pPicSizeStr, "cif", u32Len) == 0) {
        *o_pePicSize = MPP_PIC_CIF;
        return TRUE;
    }
    if (strncasecmp(i_pPicSizeStr, "480P", u32Len) == 0) {
        *o_pePicSize = MPP_PIC_VGA;
        return TRUE;
    }

    // No name matched, so the text has to be a width and a height around an X. strtol stops at the
    // separator: "1920x1080" gives 1920 and 1080, which is row 29.
    char* pSeparator = strchr(i_pPicSizeStr, 'X');
    if (pSeparator == nullptr)
        pSeparator = strchr(i_pPicSizeStr, 'x');
    if (pSeparator == nullptr)
        return FALSE;
    UInt32 u32Width = static_cast<UInt32>(strtol(i_pPicSizeStr, nullptr, 10));
    UInt32 u32Height = static_cast<UInt32>(strtol(pSeparator + 1, nullptr, 10));
    printf("width<%u> height<%u>\n", u32Width, u32Height);

    // The first matching row wins, so 1920 × 1200 yields index 26 and not 31. Stopping before the
    // last row makes "0x0" fail.
    for (int i = 0; i < MPP_PIC_BUTT; ++i) {
        if (s_u32PicSizeTable[i][0] == u32Width && s_u32PicSizeTable[i][1] == u32Height) {
            *o_pePicSize = static_cast<MPP_PIC_SIZE_E>(i);
            return TRUE;
        }
    }
    return FALSE;
}

const HI_CHAR* GetMemZoneByParity(SInt32 i_s32Number)
{
    // Odd numbers, negative ones included, get the zone name that InitMPP uses for its second pair
    // of pools; null asks for the default zone.
    return (i_s32Number % 2 == 0) ? nullptr : "ddr1";
}

void FillAioAttr(AIO_ATTR_S* o_pstAttr, SInt32 i_s32SampleRate, SInt32 i_s32BitWidth, AIO_MODE_E i_eWorkMode,
                 UInt32 i_u32FrmNum, UInt32 i_u32PtNumPerFrm)
{
    // Fields not set below stay 0. The rate and the bit width are cast without conversion, so the
    // caller must pass the platform enums' own values.
    memset(o_pstAttr, 0, sizeof(*o_pstAttr));
    o_pstAttr->enSamplerate = static_cast<AUDIO_SAMPLE_RATE_E>(i_s32SampleRate);
    o_pstAttr->enBitwidth = static_cast<AUDIO_BIT_WIDTH_E>(i_s32BitWidth);
    o_pstAttr->enWorkmode = i_eWorkMode;
    o_pstAttr->enSoundmode = AUDIO_SOUND_MODE_STEREO;
    o_pstAttr->u32EXFlag = 1;
    o_pstAttr->u32FrmNum = i_u32FrmNum;
    o_pstAttr->u32PtNumPerFrm = i_u32PtNumPerFrm;
    o_pstAttr->u32ChnCnt = 2;
    o_pstAttr->u32ClkSel = 1;
}
