/*
 * Supplies the muxer's error texts and its log output. TSMuxErrorText looks a code up in the
 * table, while TSMuxLogOut hands messages to the function set by TSMuxSetLogOut. That one function
 * pointer serves the whole process, and messages are dropped while it is null.
 */
#include "tslib/tstypes.h"

#include <atomic>

// The texts are the muxer's own wording, kept byte for byte: callers and
// their logs compare them.
const T_TSMuxErrorInfo g_aTSMuxErrorInfo[TSMUX_ERR_COUNT] = {
    {0, "Operation is successful."},
    {1, "Invalid parameter."},
    {2, "Not implement."},
    {3, "Invalid stream type."},
    {4, "Invalid pes header."},
    {5, "Invalid ts header."},
    {6, "Invalid frame rate."},
    {7, "Invalid frame tyep."},
    {8, "Invalid stream id."},
    {9, "Invalid pes stream."},
    {10, "Repeated  PID! This stream has meet already."},
    {11, "Repeated stream id."},
    {12, "Stream id error."},
    {13, "Audio Packets Exceed the maximum."},
    {14, "Video Packets Exceed the maximum."},
    {15, "Audio Stream Number Exceed the maximum."},
    {16, "Invalid pid."},
    {17, "Unsupport descriptor."},
    {18, "DESCRIPTOR is too long"},
    {19, "Pmt Payload too long."},
    {20, "No PTS in First PES."},
    {21, "PES Header span packet."},
    {22, "Fail to Find PID."},
    {23, "Not add stream."},
    {24, "The Buffer user Alloced is not enough."},
    {25, "encode err."},
    {26, "Memory not enough."},
    {27, "Fail to allocate memory."},
    {28, "There have no TS stream."},
    {29, "pes queue is empty."},
    {30, "Error type is unkown."},
};

namespace {
// Atomic, so one thread may change the function while others log.
std::atomic<TSMuxLogFunc> s_pfnLogOut{nullptr};
}

const char* TSMuxErrorText(UInt32 i_u32Code)
{
    // The code is used directly as the index, so each row must stay at the position its number
    // gives: code 16 reads row 16.
    if (i_u32Code >= TSMUX_ERR_COUNT) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "eErrno = %u.", i_u32Code);
        return nullptr;
    }
    return g_aTSMuxErrorInfo[i_u32Code].pszText;
}

void TSMuxSetLogOut(TSMuxLogFunc i_pfnLog)
{
    s_pfnLogOut.store(i_pfnLog);
}

void TSMuxLogOut(const char* i_pszModule, int i_s32Level, const char* i_pszFile, int i_s32Line, const char* i_pszFormat,
                 ...)
{
    // Loaded once, so a change to null between the test and the call can't reach the call.
    TSMuxLogFunc pfnLog = s_pfnLogOut.load();
    if (pfnLog == nullptr)
        return;
    va_list args;
    va_start(args, i_pszFormat);
    (void)pfnLog(i_pszModule, i_s32Level, i_pszFile, i_s32Line, i_pszFormat, args);
    va_end(args);
}

const char* TSMuxGetVersion()
{
    return "xx";
}
