/*
 * Polls a monitor's EDID and turns changes between two polls into callbacks and a rewritten text
 * file. Entry runs Poll and then sleeps; Poll reads a block into a local buffer and compares it
 * with m_aEdidCache under m_objMutex. The cache and m_bAttached together hold the last known
 * state, so an unchanged monitor causes neither a callback nor a file write.
 */
#include "vga.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/monitorinfofile.h"
#include "baselib/mutexguard.h"
#include "baselib/safesave.h"
#include "baselib/stringparser.h"
#include "mpp/edid.h"
#include "mpp/kivi2c.h"
#include "mpp/vo.h"

#include "sinkedid.h"

namespace {
// The 8-bit form of the DDC address: 0x50 shifted left by one.
const UInt8 EDID_DEV_ADDR = 0xA0;
} // namespace

CVGA::CVGA(const char* i_pszI2CDev)
    : m_pCallback(nullptr), m_pUserData(nullptr), m_pfnEdidRead(nullptr), m_pEdidReadArg(nullptr), m_bAttached(FALSE)
{
    // The zeroed cache does not count as a monitor: with m_bAttached FALSE, the first successful
    // read is reported whatever its bytes are.
    memset(m_aEdidCache, 0, sizeof(m_aEdidCache));
    m_szI2CDev[0] = '\0';
    SafeStrNCpy(m_szI2CDev, i_pszI2CDev ? i_pszI2CDev : "", sizeof(m_szI2CDev));
}

CVGA::~CVGA() = default;

Bool CVGA::SetCallback(T_VgaCallback i_pCallback, void* i_pUserData)
{
    m_pCallback = i_pCallback;
    m_pUserData = i_pUserData;
    return TRUE;
}

void CVGA::SetEdidReader(T_VgaEdidRead i_pfnRead, void* i_pArg)
{
    m_pfnEdidRead = i_pfnRead;
    m_pEdidReadArg = i_pArg;
}

VO_INTF_SYNC_E CVGA::GetIntfSync(UInt32 i_u32Width, UInt32 i_u32Height)
{
    return CVO::GetIntfSyncByWHF(i_u32Width, i_u32Height, 60);
}

VO_INTF_SYNC_E CVGA::GetPreferredTiming()
{
    T_EdidInfo* pInfo = SinkEdid_Parse("VGA", m_aEdidCache, EDID_BLOCK_SIZE);
    if (pInfo == nullptr)
        return VO_OUTPUT_BUTT;
    // The parsed structure belongs to this method, and the sync is taken out of it before it is
    // deleted.
    VO_INTF_SYNC_E eSync = SinkEdid_PreferredSync(pInfo);
    delete pInfo;
    return eSync;
}

// The management daemon reads the file at any time: it is saved whole (the
// old text or the new one, never a part), and a save that fails is logged.
void CVGA::SaveInfo(const std::string& i_strText)
{
    const SInt32 s32Err = SaveFile(MONITOR_INFO_VGA_FILE, i_strText.data(), i_strText.size());
    if (s32Err != 0)
        LOG_ERROR("save the edid cache file <%s> failed <%s>.", MONITOR_INFO_VGA_FILE, strerror(s32Err));
}

void CVGA::WriteDetached()
{
    SaveInfo(MONITOR_NOT_ATTACHED);
}

void CVGA::WriteEdidLines()
{
    std::string strText;
    for (UInt32 u32Line = 0; u32Line < SINK_EDID_LINES; ++u32Line)
        strText += "  " + SinkEdid_LineText(m_aEdidCache + u32Line * SINK_EDID_LINE_BYTES);
    SaveInfo(strText + "\n");
}

void CVGA::Poll()
{
    int fd = open(m_szI2CDev, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "open %s failed!\n", m_szI2CDev);
        // A bus node that cannot be opened changes nothing: the last state, the cache and the file
        // stay as they were, and no detach is reported. This holds with an installed reader too.
        return;
    }
    UInt8 au8Edid[EDID_BLOCK_SIZE];
    memset(au8Edid, 0, sizeof(au8Edid));
    int s32Ret;
    if (m_pfnEdidRead != nullptr) {
        s32Ret = m_pfnEdidRead(au8Edid, m_pEdidReadArg);
    } else {
        kiv_i2cinfo stInfo = {EDID_DEV_ADDR, 0, 0, au8Edid, EDID_BLOCK_SIZE};
        s32Ret = kiv_i2c_read_buf(fd, &stInfo);
    }
    {
        CMutexGuard objGuard(&m_objMutex);
        if (s32Ret < 0) {
            // Only the step from attached to detached is reported; further failed reads stay
            // silent.
            if (m_bAttached) {
                if (m_pCallback != nullptr) {
                    LOG_DEBUG("VGA no plug detected.");
                    m_pCallback(VGA_EVENT_DETACHED, VO_OUTPUT_BUTT, m_pUserData);
                }
                WriteDetached();
            }
            m_bAttached = FALSE;
        } else {
            if (!m_bAttached || memcmp(au8Edid, m_aEdidCache, sizeof(au8Edid)) != 0) {
                // The cache must be filled before GetPreferredTiming and WriteEdidLines, since
                // both read the cache and not the local buffer.
                memcpy(m_aEdidCache, au8Edid, sizeof(au8Edid));
                if (m_pCallback != nullptr) {
                    LOG_DEBUG("VGA hot plug detected.");
                    VO_INTF_SYNC_E eSync = GetPreferredTiming();
                    m_pCallback(VGA_EVENT_ATTACHED, eSync, m_pUserData);
                }
                // The file is written even when no callback is set.
                WriteEdidLines();
            }
            m_bAttached = TRUE;
        }
    }
    close(fd);
}

void CVGA::Entry()
{
    while (!IsStopRequested()) {
        Poll();
        CThread::SleepMs(POLL_MS);
    }
}
