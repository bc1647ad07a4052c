/*
 * Watches a VGA connector by reading the monitor's EDID over and over from a thread. Entry calls
 * Poll, which takes a successful EDID read as an attached monitor and a failed one as none, and
 * acts only when that state or the EDID bytes change. On a change it updates the cache, reports to
 * the callback with a display mode picked from the EDID, and rewrites the monitor info file. The
 * cache and the attached flag carry the state from one poll to the next.
 */
#include "vga.h"

#include "edid.h"
#include "kivi2c.h"
#include "logger.h"
#include "mutexguard.h"
#include "stringparser.h"
#include "vo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The 8-bit form of the standard DDC address 0x50.
const UInt8 EDID_DEV_ADDR = 0xA0;
const UInt32 EDID_LINE_BYTES = 16;
const UInt32 EDID_LINES = CVGA::EDID_BLOCK_SIZE / EDID_LINE_BYTES;

// One line's bytes: " %02x" each, " |" after every fourth.
void PrintEdidBytes(FILE* o_pFile, const UInt8* i_pu8Bytes)
{
    // The bar follows bytes 3, 7, 11 and 15, so a line also ends with one.
    for (UInt32 i = 0; i < EDID_LINE_BYTES; ++i) {
        fprintf(o_pFile, " %02x", i_pu8Bytes[i]);
        if (i % 4 == 3)
            fprintf(o_pFile, " |");
    }
    fprintf(o_pFile, "\n");
}
} // namespace

CVGA::CVGA(const char* i_pszI2CDev)
    : m_pCallback(nullptr), m_pUserData(nullptr), m_pfnEdidRead(nullptr), m_pEdidReadArg(nullptr),
      m_bAttached(FALSE)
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

// Works on m_aEdidCache, so the cache must hold the new block before the call. Detailed timings
// are tried first, then standard, then established ones, and the first that maps to an output mode
// wins. VO_OUTPUT_BUTT means that the EDID could not be parsed or that no timing matched.
VO_INTF_SYNC_E CVGA::GetPreferredTiming()
{
    T_EdidInfo* pInfo = ParseEDID(m_aEdidCache, EDID_BLOCK_SIZE);
    if (pInfo == nullptr) {
        LOG_DEBUG("decode the edid failed.");
        for (UInt32 u32Line = 0; u32Line < EDID_LINES; ++u32Line) {
            printf(" sink VGA EDID [%08XH]: ", u32Line * EDID_LINE_BYTES);
            PrintEdidBytes(stdout, m_aEdidCache + u32Line * EDID_LINE_BYTES);
        }
        return VO_OUTPUT_BUTT;
    }
    LOG_DEBUG("decode the edid OK.");
    VO_INTF_SYNC_E eSync = VO_OUTPUT_BUTT;
    // The reported count is capped at the array size, so the loop stays inside astDetailed.
    SInt32 s32Detailed = pInfo->s32DetailedCount < EDID_DETAILED_MAX ? pInfo->s32DetailedCount : EDID_DETAILED_MAX;
    for (SInt32 i = 0; i < s32Detailed && eSync == VO_OUTPUT_BUTT; ++i) {
        const T_EdidDetailedTiming& stTiming = pInfo->astDetailed[i];
        if (stTiming.bInterlaced)
            continue;
        LOG_DEBUG("got %d x %d in detailed timings", stTiming.s32HActive, stTiming.s32VActive);
        eSync = GetIntfSync(UInt32(stTiming.s32HActive), UInt32(stTiming.s32VActive));
        if (eSync != VO_OUTPUT_BUTT)
            LOG_DEBUG("got the preferred timing <0x%X>(enum) from detailed timings.", eSync);
    }
    // Each later loop runs only while eSync is still VO_OUTPUT_BUTT. Here only 60 Hz entries are
    // looked up: 1280x1024 at 75 is passed over, 1024x768 at 60 is tried.
    for (UInt32 i = 0; i < EDID_STANDARD_MAX && eSync == VO_OUTPUT_BUTT; ++i) {
        const T_EdidTiming& stTiming = pInfo->astStandard[i];
        if (stTiming.s32Refresh != 60)
            continue;
        LOG_DEBUG("got %d x %d in standard timings", stTiming.s32Width, stTiming.s32Height);
        eSync = GetIntfSync(UInt32(stTiming.s32Width), UInt32(stTiming.s32Height));
        if (eSync != VO_OUTPUT_BUTT)
            LOG_DEBUG("got the preferred timing <0x%X>(enum) from standard timings.", eSync);
    }
    for (UInt32 i = 0; i < EDID_ESTABLISHED_MAX && eSync == VO_OUTPUT_BUTT; ++i) {
        const T_EdidTiming& stTiming = pInfo->astEstablished[i];
        if (stTiming.s32Refresh != 60)
            continue;
        LOG_DEBUG("got %d x %d in established timings", stTiming.s32Width, stTiming.s32Height);
        eSync = GetIntfSync(UInt32(stTiming.s32Width), UInt32(stTiming.s32Height));
        if (eSync != VO_OUTPUT_BUTT)
            LOG_DEBUG("got the preferred timing <0x%X>(enum) from established timings.", eSync);
    }
    // The parsed info belongs to this function and is freed once the mode has been copied out.
    delete pInfo;
    return eSync;
}

void CVGA::WriteDetached()
{
    // Opening with w+ empties the file, so it holds just the latest state.
    FILE* pFile = fopen(VGA_MONITOR_INFO_FILE, "w+");
    if (pFile == nullptr) {
        LOG_ERROR("open the edid cache file <%s> failed <%s>.", VGA_MONITOR_INFO_FILE, strerror(errno));
        return;
    }
    fputs(" not attached\n", pFile);
    fclose(pFile);
}

void CVGA::WriteEdidLines()
{
    FILE* pFile = fopen(VGA_MONITOR_INFO_FILE, "w+");
    if (pFile == nullptr) {
        perror("fopen the edid cache file.");
        return;
    }
    for (UInt32 u32Line = 0; u32Line < EDID_LINES; ++u32Line) {
        fprintf(pFile, "  ");
        PrintEdidBytes(pFile, m_aEdidCache + u32Line * EDID_LINE_BYTES);
    }
    fprintf(pFile, "\n");
    fclose(pFile);
}

void CVGA::Poll()
{
    // The node must open even when a custom EDID reader is set. If it does not, the poll ends with
    // the attached state untouched and no event sent.
    int fd = open(m_szI2CDev, O_RDWR);
    if (fd < 0) {
        fprintf(stderr, "open %s failed!\n", m_szI2CDev);
        return;
    }
    UInt8 au8Edid[EDID_BLOCK_SIZE];
    // Zeroing gives bytes that a reader leaves unfilled a fixed value, so the memcmp below does
    // not see stack leftovers as a new monitor.
    memset(au8Edid, 0, sizeof(au8Edid));
    int s32Ret;
    if (m_pfnEdidRead != nullptr) {
        s32Ret = m_pfnEdidRead(au8Edid, m_pEdidReadArg);
    } else {
        kiv_i2cinfo stInfo = {EDID_DEV_ADDR, 0, 0, au8Edid, EDID_BLOCK_SIZE};
        s32Ret = kiv_i2c_read_buf(fd, &stInfo);
    }
    {
        // The slow bus read is done before the lock is taken. The callback, however, runs with
        // m_objMutex held, so the time it takes prolongs the lock.
        CMutexGuard objGuard(&m_objMutex);
        if (s32Ret < 0) {
            // Only the step from attached to detached is reported. With no monitor at start-up
            // m_bAttached is already FALSE, so no event is sent and no file written.
            if (m_bAttached) {
                if (m_pCallback != nullptr) {
                    LOG_DEBUG("VGA no plug detected.");
                    m_pCallback(VGA_EVENT_DETACHED, VO_OUTPUT_BUTT, m_pUserData);
                }
                WriteDetached();
            }
            m_bAttached = FALSE;
        } else {
            // The cache survives a detach, so the flag is tested too: the same monitor plugged in
            // again has equal bytes but still counts as a new attach.
            if (!m_bAttached || memcmp(au8Edid, m_aEdidCache, sizeof(au8Edid)) != 0) {
                // This copy comes first because GetPreferredTiming and WriteEdidLines both read
                // the cache.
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
    // The stop request is checked once per round, so the thread ends only after the current poll
    // and its sleep.
    while (!IsStopRequested()) {
        Poll();
        CThread::SleepMs(POLL_MS);
    }
}
