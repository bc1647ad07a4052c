#include "vga.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/monitorinfofile.h"
#include "baselib/mutexguard.h"
#include "baselib/stringparser.h"
#include "mpp/edid.h"
#include "mpp/kivi2c.h"
#include "mpp/vo.h"

#include "sinkedid.h"

namespace {
const UInt8 EDID_DEV_ADDR = 0xA0;
} // namespace

CVGA::CVGA(const char* i_pszI2CDev)
    : m_pCallback(nullptr), m_pUserData(nullptr), m_pfnEdidRead(nullptr), m_pEdidReadArg(nullptr), m_bAttached(FALSE)
{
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
    VO_INTF_SYNC_E eSync = SinkEdid_PreferredSync(pInfo);
    delete pInfo;
    return eSync;
}

void CVGA::WriteDetached()
{
    FILE* pFile = fopen(MONITOR_INFO_VGA_FILE, "w+");
    if (pFile == nullptr) {
        LOG_ERROR("open the edid cache file <%s> failed <%s>.", MONITOR_INFO_VGA_FILE, strerror(errno));
        return;
    }
    fputs(MONITOR_NOT_ATTACHED, pFile);
    fclose(pFile);
}

void CVGA::WriteEdidLines()
{
    FILE* pFile = fopen(MONITOR_INFO_VGA_FILE, "w+");
    if (pFile == nullptr) {
        perror("fopen the edid cache file.");
        return;
    }
    for (UInt32 u32Line = 0; u32Line < SINK_EDID_LINES; ++u32Line) {
        fprintf(pFile, "  ");
        SinkEdid_PrintLine(pFile, m_aEdidCache + u32Line * SINK_EDID_LINE_BYTES);
    }
    fprintf(pFile, "\n");
    fclose(pFile);
}

void CVGA::Poll()
{
    int fd = open(m_szI2CDev, O_RDWR);
    if (fd < 0) {
        fprintf(stderr, "open %s failed!\n", m_szI2CDev);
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
                memcpy(m_aEdidCache, au8Edid, sizeof(au8Edid));
                if (m_pCallback != nullptr) {
                    LOG_DEBUG("VGA hot plug detected.");
                    VO_INTF_SYNC_E eSync = GetPreferredTiming();
                    m_pCallback(VGA_EVENT_ATTACHED, eSync, m_pUserData);
                }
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
