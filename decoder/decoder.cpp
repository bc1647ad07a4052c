/*
 * Turns two kinds of input into action: a stored reconnect text becomes an entry in the global
 * switch list, and the video-wall parameters become a crop on the decoder's processing group.
 * SetReconnectText stores the text and QueuePendingSwitch later consumes it, both under the text
 * lock, so a new text replaces one not yet consumed.
 */
#include "decoder.h"

#include <cstdlib>
#include <cstring>

#include "logger.h"
#include "mutexguard.h"
#include "nosourcecrop.h"
#include "osclock.h"
#include "paramtable.h"
#include "switchoptlist.h"

CDecoder::CDecoder()
    : m_u32Events(0x1), m_s32Index(0), m_objVPSS(0, 0, MPP_PIC_1920x1200, 99)
{
}

void CDecoder::SetReconnectText(const std::string& i_strText)
{
    CMutexGuard objGuard(&m_objTextMutex);
    m_strReconnectText = i_strText;
}

std::string CDecoder::GetReconnectText()
{
    CMutexGuard objGuard(&m_objTextMutex);
    return m_strReconnectText;
}

void CDecoder::QueuePendingSwitch()
{
    CMutexGuard objGuard(&m_objTextMutex);
    if (m_strReconnectText.empty())
        return;
    if (m_strReconnectText.find(':') != std::string::npos) {
        char szCopy[RECONNECT_TEXT_MAX + 1];
        std::strncpy(szCopy, m_strReconnectText.c_str(), RECONNECT_TEXT_MAX);
        szCopy[RECONNECT_TEXT_MAX] = '\0';
        char* pszSave = nullptr;
        const char* apszWord[3] = {nullptr, nullptr, nullptr};
        int s32Words = 0;
        // strtok_r skips empty fields, and parsing stops at the third word: "e_reconnect:1:42:x"
        // gives sequence 42.
        for (char* psz = strtok_r(szCopy, ":", &pszSave); psz != nullptr && s32Words < 3;
             psz = strtok_r(nullptr, ":", &pszSave))
            apszWord[s32Words++] = psz;
        if (s32Words < 3)
            return;
        T_SwitchOpt stOpt;
        stOpt.bSwitchOpt = 1;
        stOpt.bReqSent = 0;
        stOpt.u32SwitchSeq = static_cast<UInt32>(std::strtoul(apszWord[2], nullptr, 10));
        stOpt.u64QueueTimeMs = static_cast<UInt64>(GetMonotonicMs());
        // Lock order is text, then list; taking them the other way round elsewhere could deadlock.
        CMutexGuard objListGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.push_back(stOpt);
    }
    m_strReconnectText.clear();
}

void CDecoder::ApplyNoSourceCrop()
{
    T_NoSourceCropRect stTile;
    const E_NoSourceCrop eCrop = ComputeNoSourceCrop(g_szMonParam[0], g_szCropParam[0], &stTile);
    // Crop goes off first, so an unset or invalid setting leaves the whole picture instead of the
    // previous tile.
    m_objVPSS.DisableCrop();
    if (eCrop != NOSOURCE_CROP_ON)
        return;
    RECT_S stRect;
    stRect.s32X = stTile.s32X;
    stRect.s32Y = stTile.s32Y;
    stRect.u32Width = static_cast<UInt32>(stTile.s32Width);
    stRect.u32Height = static_cast<UInt32>(stTile.s32Height);
    m_objVPSS.EnableCrop(&stRect);
}
