// The video wall's parameter texts, which come from the parameter file:
// one input is up to seven lines, src_overlay_pos, src_display_area,
// crop_param, mon_info, virtual_vo_fmt, vw_overlay, and the call numbers
// "windows open slot position width height". They feed the window list
// readers with their fall-backs, the window crop, the wall-tile crop and the
// virtual output format of a decoder controller whose processing groups run
// on the media stand-in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/paramtable.h"
#include "mpp/mpp.h"

#include "decoder.h"

using ipdecoder::CDecoder;

// This target links the controller's readers and crops alone, not its
// thread body, whose set-up reaches every output chip, pipeline and OSD
// unit. The thread is never started here; the class's table of virtual
// functions still names its body.
void ipdecoder::CDecoder::Entry()
{
    abort();
}

namespace {
template <size_t N> void SetText(char (&o_szBuffer)[N], const std::string& i_strText)
{
    snprintf(o_szBuffer, N, "%s", i_strText.c_str());
}

struct T_Controller {
    T_Controller() : objDecoder(0)
    {
        CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1);
        objDecoder.SetOutputType(0);
        objDecoder.CreateWindowChains();
        for (int i = 0; i < CDecoder::MAX_WINDOWS; ++i)
            objDecoder.m_pVPSS[i]->Start(TRUE);
        objDecoder.m_objVPSS.Start(TRUE);
    }
    CDecoder objDecoder;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_nSize)
{
    static T_Controller s_objController;
    CDecoder& objDecoder = s_objController.objDecoder;

    std::string astrLine[7];
    size_t nLine = 0;
    for (size_t i = 0; i < i_nSize && nLine < 7; ++i) {
        if (i_pData[i] == '\n')
            ++nLine;
        else
            astrLine[nLine] += static_cast<char>(i_pData[i] == 0 ? ' ' : i_pData[i]);
    }
    SetText(g_szSrcOverlayPos, astrLine[0]);
    SetText(g_szSrcDisplayArea, astrLine[1]);
    SetText(g_szCropParam[0], astrLine[2]);
    SetText(g_szMonParam[0], astrLine[3]);
    SetText(g_szVirtualVoFmt, astrLine[4]);
    SetText(g_szVideoOverlay, astrLine[5]);
    long alNumber[6] = {4, 4, 0, 0, 1920, 1080};
    const char* pszPos = astrLine[6].c_str();
    for (long& lNumber : alNumber) {
        char* pszEnd = nullptr;
        long lValue = strtol(pszPos, &pszEnd, 10);
        if (pszEnd == pszPos)
            break;
        lNumber = lValue;
        pszPos = pszEnd;
    }

    SInt32 as32Rects[CDecoder::MAX_WINDOWS * WINDOW_RECT_VALUES];
    const SInt32 s32Count = static_cast<SInt32>(alNumber[0] % 9) - 1;
    objDecoder.GetSrcConfigInfo(s32Count, as32Rects, (alNumber[0] & 16) != 0);
    objDecoder.GetSrcCropInfo(s32Count, as32Rects);
    objDecoder.m_s8SrcNum = static_cast<SInt8>(alNumber[1] % 8);
    objDecoder.SetSrcCropInfo(static_cast<UInt32>(alNumber[2] & 7), static_cast<UInt8>(alNumber[3] & 7),
                              static_cast<SInt32>(alNumber[4] % 4000), static_cast<SInt32>(alNumber[5] % 4000));
    objDecoder.SetNoSourceCrop();
    objDecoder.GetVirtualVoIntfSync(g_szVirtualVoFmt);
    objDecoder.GetVirtualVoIntfSync(nullptr);
    return 0;
}
