// kiv_recvhost: a decoder's stream receiver as one process, for the two-host
// test. It receives ADDR:PORT with a video receiver (notify set) whose data
// handler writes each datagram to OUTDIR/<n>.bin (n from 1, in arrival
// order) and prints
//
//   data <n> <length>
//   timeout <count>               after each time-out the handler sees
//   hook lost <time-out count>    OnStreamLost
//   hook recover                  OnStreamRecover
//
// With --backup it first loads the master/backup transmitter table. With
// --request SEQ it instead queues one switch of that sequence and starts one
// special I-frame request, which names the transmitter of "source_select"
// in the parameter file, then waits for the task to end ("request done").
// Log lines of DEBUG and above go to standard output. Ends on SIGTERM/SIGINT.
//
//   usage: kiv_recvhost ADDR PORT OUTDIR [--backup]
//          kiv_recvhost --request SEQ
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <signal.h>

#include "baselib/mutexguard.h"
#include "baselib/osclock.h"

#include "decoder/streamdatahandler.h"
#include "decoder/streamreceiver.h"
#include "decoder/streamreceiverhooks.h"
#include "decoder/switchoptlist.h"
#include "decoder/txbackupinfo.h"

#include "recvspeifps.h"
#include "toolstart.h"

namespace {

std::atomic<bool> s_bStop{false};

void OnSignal(int)
{
    s_bStop = true;
}

class CFileHandler : public CStreamDataHandler
{
public:
    explicit CFileHandler(const std::string& i_strDir) : m_strDir(i_strDir) {}
    void InputData(UInt8* i_pData, UInt32 i_u32Len) override
    {
        ++m_u32Count;
        std::string strPath = m_strDir + "/" + std::to_string(m_u32Count) + ".bin";
        FILE* pFile = std::fopen(strPath.c_str(), "wb");
        if (pFile != nullptr) {
            std::fwrite(i_pData, 1, i_u32Len, pFile);
            std::fclose(pFile);
        }
        std::printf("data %u %u\n", m_u32Count, i_u32Len);
    }
    void OnStreamTimeout() override { std::printf("timeout %u\n", ++m_u32Timeouts); }

private:
    std::string m_strDir;
    UInt32 m_u32Count = 0;    // the receiver's task thread only
    UInt32 m_u32Timeouts = 0; // the receiver's task thread only
};

class CPrintingHooks : public CStreamReceiverHooks
{
public:
    void OnStreamLost() override { std::printf("hook lost %u\n", m_pReceiver->m_u32TimeoutCnt); }
    void OnStreamRecover() override { std::printf("hook recover\n"); }
    CStreamReceiver* m_pReceiver = nullptr;
};

class CRequest : public CRecvSpeIFps
{
public:
    ~CRequest() override { s_bEnded = true; }
    static std::atomic<bool> s_bEnded;
};
std::atomic<bool> CRequest::s_bEnded{false};

} // namespace

int main(int argc, char** argv)
{
    const bool bRequest = argc == 3 && std::strcmp(argv[1], "--request") == 0;
    in_addr stAddr;
    if (!bRequest && (argc < 4 || argc > 5 || inet_aton(argv[1], &stAddr) == 0 ||
                      (argc == 5 && std::strcmp(argv[4], "--backup") != 0))) {
        std::fprintf(stderr, "usage: %s ADDR PORT OUTDIR [--backup]\n       %s --request SEQ\n", argv[0], argv[0]);
        return 2;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    StartTestTool(log4cpp::Priority::DEBUG);

    if (bRequest) {
        {
            CMutexGuard objGuard(&g_objSwitchOptMutex);
            g_objSwitchOptList.push_back(T_SwitchOpt{1, 1, static_cast<UInt32>(std::strtoul(argv[2], nullptr, 10)),
                                                     static_cast<UInt64>(GetMonotonicMs())});
        }
        (new CRequest)->PostEvents(TASK_EVENT_START);
        while (!CRequest::s_bEnded && !s_bStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::printf("request done\n");
        std::fflush(stdout);
        std::_Exit(0);
    }

    if (argc == 5)
        CTXBackupInfo::LoadConfig();
    static CPrintingHooks s_objHooks;
    CStreamReceiver::SetHooks(&s_objHooks);
    CFileHandler* pHandler = new CFileHandler(argv[3]);
    CStreamReceiver* pReceiver = new CStreamReceiver(TRUE);
    s_objHooks.m_pReceiver = pReceiver;
    pReceiver->Init(argv[1], static_cast<UInt16>(std::atoi(argv[2])), pHandler);
    while (!s_bStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("stopped\n");
    std::fflush(stdout);
    // The tasks and threads end with the process.
    std::_Exit(0);
}
