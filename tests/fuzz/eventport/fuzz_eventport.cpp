// Fuzzes the local event port: each input is one datagram sent over the
// loopback to a real CEventMonitorTask, whose Run this harness calls itself
// (no task threads), so the datagram goes through the task's own receive,
// termination, callbacks and reply path. The callbacks are:
// - the remote-event daemon's handling without starting the script: the
//   command text and its argument words;
// - a reply callback that fills the whole reply buffer with the message and
//   leaves no terminator, as a careless application would.
// What must hold: the callbacks see the datagram's text (cut at its first
// NUL and at the maximum message length) terminated; each message is handed
// over once; the reply that goes back is the message cut to 255 bytes; the
// command words are the command's blank-free parts, in order, starting with
// the script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/socket.h"

#include "../fuzzruntime.h"
#include "devicetype.h"
#include "eventcommand.h"
#include "eventmonitor/eventmonitor.h"

namespace {

CEventMonitorTask* s_pTask = nullptr;
int s_s32Client = -1;
sockaddr_in s_stTaskAddr;
std::vector<std::string> s_vecPlain, s_vecFeedback;

void Check(bool i_bOk, const char* i_pszWhat)
{
    if (!i_bOk) {
        std::fprintf(stderr, "check failed: %s\n", i_pszWhat);
        std::abort();
    }
}

bool IsBlank(char i_c)
{
    return i_c == ' ' || i_c == '\t' || i_c == '\n' || i_c == '\r';
}

// The remote-event daemon's callback up to the point where it would start
// the script.
void CheckEventCommand(const char* i_pszMsg)
{
    static const SInt32 kTypes[] = {DEV_TYPE_UNKNOWN, 100, 8, 10001, -1};
    SInt32 s32Type = kTypes[static_cast<unsigned char>(i_pszMsg[0]) % (sizeof kTypes / sizeof kTypes[0])];
    std::string strCommand = BuildEventCommand(s32Type, i_pszMsg);
    Check(strCommand.size() < EVENT_COMMAND_SIZE, "command size");
    Check(strCommand.compare(0, std::strlen(EVENT_SCRIPT " "), EVENT_SCRIPT " ") == 0, "command starts with script");

    std::vector<std::string> vecWords = SplitCommandWords(strCommand);
    Check(!vecWords.empty() && vecWords[0] == EVENT_SCRIPT, "first word is the script");
    const char* pszModel = GetDeviceTypeName(s32Type);
    if (pszModel != nullptr)
        Check(vecWords.size() >= 2 && vecWords[1] == pszModel, "second word is the model");
    // The words, in order, are exactly the command without its blanks.
    std::string strJoined, strNonBlank;
    for (const std::string& strWord : vecWords) {
        Check(!strWord.empty(), "no empty word");
        for (char c : strWord)
            Check(!IsBlank(c) && c != '\0', "no blank in a word");
        strJoined += strWord;
    }
    for (char c : strCommand) {
        if (!IsBlank(c))
            strNonBlank += c;
    }
    Check(strJoined == strNonBlank, "words cover the command");
}

void OnMessage(const char* i_pszMsg)
{
    s_vecPlain.emplace_back(i_pszMsg);
    CheckEventCommand(i_pszMsg);
}

void OnMessageReply(const char* i_pszMsg, char* o_pszReply, int i_s32ReplySize)
{
    s_vecFeedback.emplace_back(i_pszMsg);
    for (int i = 0; i < i_s32ReplySize; ++i)
        Check(o_pszReply[i] == '\0', "reply buffer zeroed");
    // Fills up to the last byte of the buffer, terminator or not.
    size_t uLen = std::strlen(i_pszMsg);
    std::memcpy(o_pszReply, i_pszMsg, uLen < static_cast<size_t>(i_s32ReplySize) ? uLen : i_s32ReplySize);
}

// Loopback delivery may be left to a kernel thread on a loaded machine.
bool WaitReadable(int i_s32Fd)
{
    pollfd stPoll = {i_s32Fd, POLLIN, 0};
    return poll(&stPoll, 1, 10000) == 1;
}

// Runs the task as its task thread would until it stops asking to read.
void RunTask()
{
    s_pTask->PostEvents(TASK_EVENT_READ);
    for (int i = 0; i < 8; ++i) {
        Check(s_pTask->Run() == 0, "task keeps running");
        Check(s_pTask->GetSocketState() == SOCKET_STATE_READY, "socket stays ready");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The task prints every message.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    // The runtime without task threads: this harness runs the task.
    StartRuntimeWithoutTaskThreads();

    s_pTask = new CEventMonitorTask;
    s_pTask->m_pszAddr = "127.0.0.1";
    s_pTask->m_u16Port = 0; // any free port: several fuzz runs may share the host
    s_pTask->m_pEventCallback = OnMessage;
    s_pTask->m_pEventCallbackFeedback = OnMessageReply;
    s_pTask->PostEvents(TASK_EVENT_START);
    Check(s_pTask->Run() == 0, "start");
    Check(s_pTask->GetSocketState() == SOCKET_STATE_READY, "socket ready");
    socklen_t len = sizeof s_stTaskAddr;
    Check(getsockname(s_pTask->m_udpRecvSocket.GetFileDesc(), reinterpret_cast<sockaddr*>(&s_stTaskAddr), &len) == 0,
          "task address");

    s_s32Client = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in stClient = {};
    stClient.sin_family = AF_INET;
    stClient.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(bind(s_s32Client, reinterpret_cast<sockaddr*>(&stClient), sizeof stClient) == 0, "client bind");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    // Longer than a message may be, so the cut is exercised too.
    if (i_uSize > 2 * CEventMonitorTask::kMaxMessageLen)
        return 0;
    s_vecPlain.clear();
    s_vecFeedback.clear();
    Check(sendto(s_s32Client, i_pData, i_uSize, 0, reinterpret_cast<const sockaddr*>(&s_stTaskAddr),
                 sizeof s_stTaskAddr) == static_cast<ssize_t>(i_uSize),
          "send");
    Check(WaitReadable(s_pTask->m_udpRecvSocket.GetFileDesc()), "datagram arrives");
    RunTask();

    size_t uCut = i_uSize < CEventMonitorTask::kMaxMessageLen ? i_uSize : CEventMonitorTask::kMaxMessageLen;
    const char* pszData = reinterpret_cast<const char*>(i_pData);
    std::string strExpected(pszData, strnlen(pszData, uCut));
    Check(s_vecPlain.size() == 1 && s_vecPlain[0] == strExpected, "message handed over once, as text");
    Check(s_vecFeedback.size() == 1 && s_vecFeedback[0] == strExpected, "message handed to the reply callback");

    // Nothing is sent for an empty reply.
    char acReply[CEventMonitorTask::kReplySize * 2];
    std::string strReply = strExpected.substr(0, CEventMonitorTask::kReplySize - 1);
    if (strReply.empty()) {
        Check(recv(s_s32Client, acReply, sizeof acReply, MSG_DONTWAIT) < 0, "no reply to an empty message");
    } else {
        Check(WaitReadable(s_s32Client), "reply arrives");
        ssize_t n = recv(s_s32Client, acReply, sizeof acReply, MSG_DONTWAIT);
        Check(n >= 0 && std::string(acReply, static_cast<size_t>(n)) == strReply, "reply is the message, cut");
        Check(recv(s_s32Client, acReply, sizeof acReply, MSG_DONTWAIT) < 0, "one reply");
    }
    return 0;
}
