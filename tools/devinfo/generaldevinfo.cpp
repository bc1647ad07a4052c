/*
 * Builds the printed text in two passes. The first joins the parameter table's buffers and the
 * texts held by the base class into one fixed buffer, then adds the version. The second cuts that
 * buffer at blanks and joins it again, swapping the one-letter flags for words. Collect has to run
 * first, because it fills both sources.
 */
#include "generaldevinfo.h"

#include <cstdio>
#include <cstring>

#include "baselib/paramtable.h"

#include "stringsplitter.h"

std::string CGeneralDevInfo::Format()
{
    // The settings in the order scripts read them.
    const char* apszValues[] = {g_szMic0Volume,
                                g_szMic0Mute,
                                g_szMic1Gain,
                                g_szMic1PhantomPower,
                                g_szMic2Gain,
                                g_szMic2PhantomPower,
                                g_szMic3Gain,
                                g_szMic3PhantomPower,
                                g_szMic4Gain,
                                g_szMic4PhantomPower,
                                g_szMic5Gain,
                                g_szMic5PhantomPower,
                                g_szMic6Gain,
                                g_szMic6PhantomPower,
                                g_szLineOut1Volume,
                                g_szLineOut1Mute,
                                g_szLineOut2Volume,
                                g_szLineOut2Mute,
                                g_szHDCPEnable,
                                g_szch_select[0],
                                g_szRCMode[0],
                                g_szVencHDCBRBitrate_Kbps[0],
                                g_szVBRMaxBitRate[0],
                                g_szVBRMinQp[0],
                                g_szVBRMaxQp[0],
                                g_szFIXQPIQp[0],
                                g_szFIXQPPQp,
                                g_szVencGOP[0],
                                g_szVencTargetFramerate[0],
                                g_szTransportType[0],
                                m_strIpMode.c_str(),
                                m_strIpAddr.c_str(),
                                m_strNetmask.c_str(),
                                m_strMac.c_str(),
                                m_strGateway.c_str(),
                                g_szVencH264Profile[0]};
    char szText[1024];
    memset(szText, 0, sizeof(szText));
    size_t u32Len = 0;
    // The loop stops once the buffer holds 1023 characters, so a list that is too long is cut, not
    // overrun.
    for (size_t i = 0; i < sizeof(apszValues) / sizeof(apszValues[0]) && u32Len < sizeof(szText) - 1; ++i) {
        int s32N = snprintf(szText + u32Len, sizeof(szText) - u32Len, i ? " %s" : "%s", apszValues[i]);
        // snprintf returns the length it wanted, not what fitted, hence the cap. At 1000 a
        // 40-character value needs 41 with its blank, 23 fit, and min(1023, 1041) gives 1023. A
        // negative result leaves the position unchanged.
        u32Len = s32N < 0 ? u32Len : std::min(sizeof(szText) - 1, u32Len + size_t(s32N));
    }
    // A full buffer has no room for the version, which is then left out.
    if (u32Len < sizeof(szText) - 1)
        snprintf(szText + u32Len, sizeof(szText) - u32Len, "\n%s", m_strVersion.c_str());

    // Only blanks separate words: the line feed keeps the last value and
    // the version's first word together as one part.
    CStringSplitter objSplitter(szText);
    objSplitter.Split(" ");
    std::string strOut;
    for (UInt32 i = 0; i < objSplitter.Count(); ++i) {
        const std::string& strPart = objSplitter.At(i);
        if (i)
            strOut += ' ';
        // Only a whole part is compared, so "no" or "yes" stays as it is; a lone "n" or "y" among
        // the version's later words is replaced too.
        if (strPart == "n")
            strOut += "false";
        else if (strPart == "y")
            strOut += "true";
        else
            strOut += strPart;
    }
    return strOut;
}
