// kiv_switchhost: the switch path of an encoder as one process, for the
// two-host test. It runs the switch listeners (CMultiTask, CMultiKivcmd),
// a raw HD sender to GROUP:PORT that sends one small frame (one datagram)
// every 40 ms with its frame number as time stamp, and a request-frame
// callback that, under the lock the sending loop holds per frame, asks the
// sender for an IDR picture and prints which frame will carry the mark; the
// loop then reports that frame and the ten after it as sent:
//
//   IDR requested before frame <n>
//   frame <n> sent ... frame <n+10> sent
//
// Log lines of INFO and above go to standard output. Ends on SIGTERM/SIGINT.
//
//   usage: kiv_switchhost GROUP PORT
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <signal.h>

#include "baselib/paramtable.h"
#include "mpp/mpp_glofun.h"

#include "encoder/multikivcmd.h"
#include "encoder/multitask.h"
#include "encoder/rawstreamsender.h"
#include "encoder/speframetask.h"

#include "toolstart.h"

namespace {

std::atomic<bool> s_bStop{false};
std::mutex s_objSendMutex;
CRawStreamSender* s_pSender = nullptr;
UInt64 s_u64NextFrame = 0;   // under s_objSendMutex
UInt64 s_u64ReportUntil = 0; // under s_objSendMutex: frames before it are reported as sent

void OnSignal(int)
{
    s_bStop = true;
}

void RequestFrameCB()
{
    std::lock_guard<std::mutex> objLock(s_objSendMutex);
    s_pSender->RequestIDR();
    s_u64ReportUntil = s_u64NextFrame + 11;
    std::printf("IDR requested before frame <%llu>\n", static_cast<unsigned long long>(s_u64NextFrame));
    std::fflush(stdout);
}

void SendFrame()
{
    std::vector<UInt8> vecNal(200, 0x5A);
    const UInt8 au8Head[5] = {0, 0, 0, 1, 0x41};
    std::memcpy(vecNal.data(), au8Head, sizeof(au8Head));
    VENC_PACK_S stPack;
    std::memset(&stPack, 0, sizeof(stPack));
    stPack.pu8Addr[0] = vecNal.data();
    stPack.u32Len[0] = static_cast<HI_U32>(vecNal.size());
    stPack.DataType.enH264EType = H264E_NALU_PSLICE;
    VENC_STREAM_S stStream;
    std::memset(&stStream, 0, sizeof(stStream));
    stStream.pstPack = &stPack;
    stStream.u32PackCount = 1;
    T_VideoFrameDesc stDesc;
    std::memset(&stDesc, 0, sizeof(stDesc));
    stDesc.pstStream = &stStream;
    stDesc.u8FrameRate = 25;
    stDesc.s32GopLen = 25;

    std::lock_guard<std::mutex> objLock(s_objSendMutex);
    stPack.u64PTS = s_u64NextFrame;
    s_pSender->SendVideoFrame(0, &stDesc);
    if (s_u64NextFrame < s_u64ReportUntil)
        std::printf("frame <%llu> sent\n", static_cast<unsigned long long>(s_u64NextFrame));
    ++s_u64NextFrame;
}

} // namespace

int main(int argc, char** argv)
{
    in_addr stGroup;
    if (argc != 3 || inet_aton(argv[1], &stGroup) == 0) {
        std::fprintf(stderr, "usage: %s GROUP PORT\n", argv[0]);
        return 2;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    StartTestTool(log4cpp::Priority::INFO);

    s_pSender = new CRawStreamSender;
    if (s_pSender->InitSender(ntohl(stGroup.s_addr), static_cast<UInt16>(std::atoi(argv[2])), MPP_PIC_HD1080, 1, TRUE,
                              FALSE) != 0) {
        std::fprintf(stderr, "sender set-up failed\n");
        return 1;
    }
    CSpeFrameTask::SetCallBack(RequestFrameCB);
    g_pMultiTask = new CMultiTask;
    g_pMultiTask->PostEvents(TASK_EVENT_START);
    g_pMultiKivcmd = new CMultiKivcmd;
    g_pMultiKivcmd->PostEvents(TASK_EVENT_START);

    while (!s_bStop) {
        SendFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    std::printf("stopped\n");
    std::fflush(stdout);
    // The tasks and threads end with the process.
    std::_Exit(0);
}
