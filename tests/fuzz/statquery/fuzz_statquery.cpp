// Fuzzes the statistics task's query port: each input is either a value
// change (first byte odd: item from the second byte, the rest the value
// text) or a query datagram (first byte even: the rest, of any content),
// sent over the loopback to a real CStatistics whose Run this harness calls
// itself (no task threads). The harness keeps its own model of the items;
// what must hold: every query is answered once, to the querier's port, with
// exactly the lines of the items that have a value ("name: value\r\n" in
// item order, values cut to 15 characters, a value equal to the current one
// changing nothing) and one NUL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/socket.h"

#include "common/statistics.h"

#include "../fuzzruntime.h"

namespace {

int s_s32Client = -1;
sockaddr_in s_stTaskAddr;

struct T_Model {
    std::string strName;
    char szValue[STAT_VALUE_SIZE];
    bool bSet;
} s_aModel[STAT_ITEM_COUNT];

void Check(bool i_bOk, const char* i_pszWhat)
{
    if (!i_bOk) {
        std::fprintf(stderr, "check failed: %s\n", i_pszWhat);
        std::abort();
    }
}

CStatistics* Task()
{
    return CStatistics::s_pStatistics.load();
}

// Runs the task as its task thread would, a few times over.
void RunTask(UInt32 i_u32Events)
{
    for (int i = 0; i < 4; ++i) {
        Task()->PostEvents(i_u32Events);
        Check(Task()->Run() == 0, "task keeps running");
    }
}

void BringLoopbackUp()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq stReq{};
    std::strcpy(stReq.ifr_name, "lo");
    Check(fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &stReq) == 0, "loopback flags");
    stReq.ifr_flags |= IFF_UP;
    Check(ioctl(fd, SIOCSIFFLAGS, &stReq) == 0, "loopback up");
    close(fd);
}

std::string ExpectedReply()
{
    std::string str;
    for (const T_Model& m : s_aModel) {
        if (m.bSet)
            str += m.strName + ": " + m.szValue + "\r\n";
    }
    return str + std::string(1, '\0');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Port 10004 of our own, whatever else runs on the machine.
    Check(unshare(CLONE_NEWNET) == 0, "network namespace (run as root)");
    BringLoopbackUp();
    // The runtime without task threads: this harness runs the task.
    StartRuntimeWithoutTaskThreads();

    CStatistics::Create();
    Check(Task() != nullptr, "task made");
    RunTask(0); // its start event waits in its event word
    const char* const apszStart[][2] = {
        {"line out audio enable", "false"}, {"stream resolution", "0x0"}, {"stream frame rate", "0"}};
    for (int i = 0; i < 3; ++i) {
        T_Model& m = s_aModel[STAT_ITEM_LINE_OUT_AUDIO_ENABLE + i];
        m.strName = apszStart[i][0];
        std::snprintf(m.szValue, sizeof(m.szValue), "%s", apszStart[i][1]);
        m.bSet = true;
    }

    s_stTaskAddr.sin_family = AF_INET;
    s_stTaskAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    s_stTaskAddr.sin_port = htons(STAT_QUERY_PORT);
    s_s32Client = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in stClient{};
    stClient.sin_family = AF_INET;
    stClient.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(bind(s_s32Client, reinterpret_cast<sockaddr*>(&stClient), sizeof stClient) == 0, "client bind");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    if (i_uSize == 0 || i_uSize > 2 * STAT_REPORT_SIZE)
        return 0;
    if ((i_pData[0] & 1) != 0 && i_uSize >= 2) {
        const E_STAT_ITEM_ID eId = static_cast<E_STAT_ITEM_ID>(i_pData[1] % STAT_ITEM_COUNT);
        const std::string strValue(reinterpret_cast<const char*>(i_pData + 2), i_uSize - 2);
        CStatistics::SetStatValue(eId, strValue.c_str());
        char szCut[STAT_VALUE_SIZE] = {};
        std::snprintf(szCut, sizeof(szCut), "%s", strValue.c_str());
        T_Model& m = s_aModel[eId];
        if (std::memcmp(szCut, m.szValue, sizeof(szCut)) != 0) {
            std::memcpy(m.szValue, szCut, sizeof(szCut));
            m.bSet = true;
        }
        RunTask(TASK_EVENT_UPDATE);
        return 0;
    }
    Check(sendto(s_s32Client, i_pData + 1, i_uSize - 1, 0, reinterpret_cast<const sockaddr*>(&s_stTaskAddr),
                 sizeof s_stTaskAddr) == static_cast<ssize_t>(i_uSize - 1),
          "send");
    // The task reads one datagram per readable event.
    char acReply[2 * STAT_REPORT_SIZE];
    ssize_t n = -1;
    for (int i = 0; i < 1000 && n < 0; ++i) {
        RunTask(TASK_EVENT_READ);
        pollfd stPoll = {s_s32Client, POLLIN, 0};
        if (poll(&stPoll, 1, 10) == 1)
            n = recv(s_s32Client, acReply, sizeof acReply, MSG_DONTWAIT);
    }
    Check(n >= 0, "query answered");
    Check(std::string(acReply, static_cast<size_t>(n)) == ExpectedReply(), "reply is the item lines and a NUL");
    Check(recv(s_s32Client, acReply, sizeof acReply, MSG_DONTWAIT) < 0, "one reply");
    return 0;
}
