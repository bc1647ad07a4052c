/*
 * Plays the far end of an audio link and its control connection from one background thread. Start
 * opens the sockets and a wake-up pipe, then launches Loop, which polls them and hands datagrams
 * to OnDatagram and Answer, new connections to OnAccept and control text to OnConnData. Answers go
 * out at once, whereas control text is queued per connection with a due time that also sets the
 * poll timeout. Counters, PCM and text are shared with calling threads under one mutex; sockets
 * and connections belong to the loop until Stop has joined it.
 */
#include "mixboard.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

const char* const CMixBoard::kAddress = "128.0.0.1";

namespace {
const uint16_t kAudioPorts[2] = {9000, 9001};
const uint16_t kAnswerPorts[2] = {8000, 8001};
const uint16_t kControlPort = 6666;
const size_t kHeaderLen = 24;
const size_t kPayloadLen = 384;
// 24 + 384 = 408 bytes; the payload is 192 samples of 16 bits, 4 ms at 48 kHz.
const size_t kPacketLen = kHeaderLen + kPayloadLen;
// Also the size of the buffer in Answer, so it must not fall below kPacketLen.
const size_t kOddPaddedLen = 600;
// Enough PCM for any test (30 s per channel); later audio is not kept.
const size_t kMaxKeptSamples = 48000 * 30;

// The steady clock keeps queued pieces on time when the wall clock is set.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t BoardAddr()
{
    in_addr stAddr = {};
    inet_aton(CMixBoard::kAddress, &stAddr);
    return stAddr.s_addr;
}

// The address is already in network byte order, as BoardAddr and recvfrom give it; the port is in
// host order and is converted here.
sockaddr_in SockAddr(uint32_t i_u32NetAddr, uint16_t i_u16Port)
{
    sockaddr_in stAddr = {};
    stAddr.sin_family = AF_INET;
    stAddr.sin_addr.s_addr = i_u32NetAddr;
    stAddr.sin_port = htons(i_u16Port);
    return stAddr;
}

// A host of the sandbox launcher: it names the board file and has its own
// mounts over the folders the programs write (here "/var/tmpfs").
bool InSandboxedHost()
{
    struct stat stVar = {}, stTmpfs = {};
    // Different device numbers mean that "/var/tmpfs" is a mount of its own. If either folder is
    // missing, the answer is no.
    return getenv("KIV_BOARD") != nullptr && stat("/var", &stVar) == 0 && stat("/var/tmpfs", &stTmpfs) == 0 &&
           stVar.st_dev != stTmpfs.st_dev;
}

std::string Failed(const char* i_pszWhat)
{
    return std::string(i_pszWhat) + ": " + strerror(errno);
}

// The header the mixer sends and the board answers with (see the mixer's
// packet definition): only the sequence varies.
void FillHeader(uint8_t* o_pu8Header, uint16_t i_u16Seq)
{
    static const uint8_t kHeader[kHeaderLen] = {0x91, 0x60, 0, 0, 0,    0,    0,    0,    0, 0, 0,    0,
                                                0,    0,    0, 0, 0x4E, 0x8F, 0x00, 0x01, 0, 0, 0x10, 0x00};
    memcpy(o_pu8Header, kHeader, kHeaderLen);
    // The sequence is big-endian: 0x1234 puts 0x12 in byte 2 and 0x34 in byte 3.
    o_pu8Header[2] = static_cast<uint8_t>(i_u16Seq >> 8);
    o_pu8Header[3] = static_cast<uint8_t>(i_u16Seq);
}

// Accepts only the exact packet length, then compares against a header built by FillHeader, so
// both directions share one definition. Bytes 2 and 3 are skipped because the sequence is judged
// in OnDatagram.
bool HeaderOk(const uint8_t* i_pu8Data, size_t i_nLen)
{
    if (i_nLen != kPacketLen)
        return false;
    uint8_t au8Expected[kHeaderLen];
    FillHeader(au8Expected, 0);
    for (size_t i = 0; i < kHeaderLen; ++i) {
        if (i == 2 || i == 3)
            continue;
        if (i_pu8Data[i] != au8Expected[i])
            return false;
    }
    return true;
}

// Left open on purpose of the split option: the closing tag and the only new-line are in
// kSuppressEnd, so the line is not complete until both pieces are out.
const char kSuppressStart[] = "<FBSuppress channel=\"96\" no=\"0\" bypass=\"1\" wide_band=\"1\" max_depth=\"-200\" "
                              "fix=\"0\">"
                              "<Band no=\"0\" frequency=\"2500\" width=\"20\" bypass=\"1\" fix=\"0\">-12</Band>"
                              "<Band no=\"1\" frequency=\"4800\" width=\"30\" bypass=\"1\" fix=\"0\">-6</Band>";
const char kSuppressEnd[] = "</FBSuppress>\n";
} // namespace

struct CMixBoard::T_Conn {
    int s32Fd = -1;
    // Pieces still to send, each not before its time.
    std::vector<std::pair<int64_t, std::string>> vecOut;
    std::string strLine; // received text after the last new-line
};

// The -1 descriptors let Stop run after a Start that failed or never happened; the -1 sequences
// mean that no good datagram has come yet.
CMixBoard::CMixBoard(const T_MixBoardOptions& i_stOptions)
    : m_stOptions(i_stOptions), m_as32Udp{-1, -1}, m_s32Listen(-1), m_as32Wake{-1, -1},
      m_bStop(false), m_as64FirstSeq{-1, -1}, m_as64LastSeq{-1, -1}, m_au16SendSeq{0, 0}, m_dTonePhase{0, 0}
{
}

CMixBoard::~CMixBoard()
{
    Stop();
}

std::string CMixBoard::EnsureAddress()
{
    int s32Fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (s32Fd < 0)
        return Failed("socket");
    // Binding a throwaway socket to the address with port 0 tells whether the address is present,
    // without taking a fixed port.
    sockaddr_in stAddr = SockAddr(BoardAddr(), 0);
    bool bPresent = bind(s32Fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0;
    close(s32Fd);
    if (bPresent)
        return "";
    // Never on the machine itself: the address belongs to a host's namespace.
    if (!InSandboxedHost())
        return std::string(kAddress) + " is missing and this is not a sandboxed host (run under kivhost)";
    pid_t s32Pid = fork();
    if (s32Pid < 0)
        return Failed("fork");
    if (s32Pid == 0) {
        std::string strAddr = std::string(kAddress) + "/32";
        execlp("ip", "ip", "addr", "add", strAddr.c_str(), "dev", "lo", static_cast<char*>(nullptr));
        // Reached only if "ip" could not be run. _exit leaves the parent's copied stdio buffers
        // and exit handlers alone, and the parent sees 127 as a failure.
        _exit(127);
    }
    int s32Status = 0;
    while (waitpid(s32Pid, &s32Status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(s32Status) || WEXITSTATUS(s32Status) != 0)
        return "ip addr add " + std::string(kAddress) + "/32 dev lo failed";
    return "";
}

// Each early return leaves the descriptors opened so far in the members, where Stop or the
// destructor closes them. The thread starts last because Loop uses the sockets and the pipe from
// its first round.
std::string CMixBoard::Start()
{
    std::string strErr = EnsureAddress();
    if (!strErr.empty())
        return strErr;
    int s32One = 1;
    for (int i = 0; i < 2; ++i) {
        m_as32Udp[i] = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_as32Udp[i] < 0)
            return Failed("socket");
        setsockopt(m_as32Udp[i], SOL_SOCKET, SO_REUSEADDR, &s32One, sizeof(s32One));
        // Room for bursts of a few hundred datagrams (beyond the system's
        // limit where we may).
        int s32RcvBuf = 4 << 20;
        if (setsockopt(m_as32Udp[i], SOL_SOCKET, SO_RCVBUFFORCE, &s32RcvBuf, sizeof(s32RcvBuf)) != 0)
            setsockopt(m_as32Udp[i], SOL_SOCKET, SO_RCVBUF, &s32RcvBuf, sizeof(s32RcvBuf));
        sockaddr_in stAddr = SockAddr(BoardAddr(), kAudioPorts[i]);
        if (bind(m_as32Udp[i], reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0)
            return Failed("bind audio port");
    }
    // With bRefuse the listener stays -1, so nothing listens on the port and the system itself
    // refuses connections.
    if (!m_stOptions.bRefuse) {
        m_s32Listen = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_s32Listen < 0)
            return Failed("socket");
        setsockopt(m_s32Listen, SOL_SOCKET, SO_REUSEADDR, &s32One, sizeof(s32One));
        sockaddr_in stAddr = SockAddr(BoardAddr(), kControlPort);
        if (bind(m_s32Listen, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0)
            return Failed("bind control port");
        if (listen(m_s32Listen, 8) != 0)
            return Failed("listen");
    }
    if (pipe2(m_as32Wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return Failed("pipe");
    m_objThread = std::thread(&CMixBoard::Loop, this);
    return "";
}

// The flag is set before the byte is written, so a loop woken from an endless poll finds it set.
// Only after the join may connections and sockets be closed, since the loop uses them without a
// lock. Resetting each descriptor to -1 makes a second call, such as the destructor's, harmless.
void CMixBoard::Stop()
{
    if (m_objThread.joinable()) {
        m_bStop = true;
        ssize_t nIgnored = write(m_as32Wake[1], "x", 1);
        (void)nIgnored;
        m_objThread.join();
    }
    for (T_Conn* pConn : m_vecConns) {
        close(pConn->s32Fd);
        delete pConn;
    }
    m_vecConns.clear();
    for (int* ps32Fd : {&m_as32Udp[0], &m_as32Udp[1], &m_s32Listen, &m_as32Wake[0], &m_as32Wake[1]}) {
        if (*ps32Fd >= 0)
            close(*ps32Fd);
        *ps32Fd = -1;
    }
}

T_MixBoardCounters CMixBoard::Counters() const
{
    std::lock_guard<std::mutex> objLock(m_objMutex);
    return m_stCounters;
}

// Returns a copy taken under the mutex, so the loop can go on appending. Channel 2 picks the
// second buffer and any other number the first.
std::vector<int16_t> CMixBoard::ReceivedPcm(int i_s32Chn) const
{
    std::lock_guard<std::mutex> objLock(m_objMutex);
    return m_avecPcm[i_s32Chn == 2 ? 1 : 0];
}

std::string CMixBoard::ReceivedText() const
{
    std::lock_guard<std::mutex> objLock(m_objMutex);
    return m_strText;
}

int64_t CMixBoard::FirstSequence(int i_s32Chn) const
{
    std::lock_guard<std::mutex> objLock(m_objMutex);
    return m_as64FirstSeq[i_s32Chn == 2 ? 1 : 0];
}

// Rebuilds the poll list every round in a fixed order: wake pipe, two audio sockets, listener,
// then connection i at entry 4 + i. OnDatagram and OnAccept drain their sockets, and the
// connections are served last.
void CMixBoard::Loop()
{
    while (!m_bStop) {
        std::vector<pollfd> vecFds;
        vecFds.push_back({m_as32Wake[0], POLLIN, 0});
        vecFds.push_back({m_as32Udp[0], POLLIN, 0});
        vecFds.push_back({m_as32Udp[1], POLLIN, 0});
        vecFds.push_back({m_s32Listen, POLLIN, 0}); // -1 is skipped by poll
        int64_t s64Now = NowMs();
        int s32Timeout = -1;
        for (T_Conn* pConn : m_vecConns) {
            vecFds.push_back({pConn->s32Fd, POLLIN, 0});
            if (!pConn->vecOut.empty()) {
                int64_t s64Wait = pConn->vecOut.front().first - s64Now;
                int s32Wait = s64Wait < 0 ? 0 : static_cast<int>(s64Wait);
                // Keeps the shortest wait; -1 means wait without limit. With pieces due in 300 ms
                // and 40 ms the timeout is 40, and an overdue piece gives 0.
                s32Timeout = s32Timeout < 0 || s32Wait < s32Timeout ? s32Wait : s32Timeout;
            }
        }
        // After EINTR the round goes on: the revents are still the zeros they were filled with, so
        // only due pieces are sent.
        if (poll(vecFds.data(), vecFds.size(), s32Timeout) < 0 && errno != EINTR)
            break;
        if (m_bStop)
            break;
        for (int i = 0; i < 2; ++i) {
            if (vecFds[1 + i].revents & POLLIN)
                OnDatagram(i);
        }
        if (vecFds[3].revents & POLLIN)
            OnAccept();
        // The clock is read again because poll may have slept until a piece fell due; the old time
        // would make that piece look early.
        s64Now = NowMs();
        for (size_t i = 0; i < m_vecConns.size();) {
            T_Conn* pConn = m_vecConns[i];
            // Due pieces go out before reading, so they reach a peer that has already half-closed,
            // and text read afterwards is not counted as early on their account.
            FlushConn(*pConn, s64Now);
            bool bKeep = true;
            // (Connections accepted in this round have no poll entry yet.)
            if (4 + i < vecFds.size() && vecFds[4 + i].fd == pConn->s32Fd && vecFds[4 + i].revents != 0)
                bKeep = OnConnData(*pConn);
            if (bKeep) {
                ++i;
                continue;
            }
            // The poll entry is erased together with the connection, which keeps entry 4 + i
            // matched to connection i. The index does not advance, as the next connection has
            // moved into this place.
            close(pConn->s32Fd);
            delete pConn;
            m_vecConns.erase(m_vecConns.begin() + static_cast<long>(i));
            vecFds.erase(vecFds.begin() + 4 + static_cast<long>(i));
        }
    }
}

// Reads until the non-blocking socket is empty. The buffer is larger than a packet, so an overlong
// datagram shows a wrong length instead of being cut to a valid one.
void CMixBoard::OnDatagram(int i_s32Chn)
{
    for (;;) {
        uint8_t au8Buf[2048];
        sockaddr_in stFrom = {};
        socklen_t u32FromLen = sizeof(stFrom);
        ssize_t nLen =
            recvfrom(m_as32Udp[i_s32Chn], au8Buf, sizeof(au8Buf), 0, reinterpret_cast<sockaddr*>(&stFrom), &u32FromLen);
        if (nLen < 0)
            return;
        bool bOk = HeaderOk(au8Buf, static_cast<size_t>(nLen));
        {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            ++m_stCounters.au64Datagrams[i_s32Chn];
            if (!bOk) {
                ++m_stCounters.au64BadHeader[i_s32Chn];
                continue;
            }
            int64_t s64Seq = (au8Buf[2] << 8) | au8Buf[3];
            // The first good datagram sets the start and cannot be an error. After that the
            // expected number wraps at 16 bits, so 0 follows 65535. The last number is updated
            // even after a gap: 5, 8, 9 counts one error, not two.
            if (m_as64FirstSeq[i_s32Chn] < 0)
                m_as64FirstSeq[i_s32Chn] = s64Seq;
            else if (s64Seq != ((m_as64LastSeq[i_s32Chn] + 1) & 0xFFFF))
                ++m_stCounters.au64SeqErrors[i_s32Chn];
            m_as64LastSeq[i_s32Chn] = s64Seq;
            std::vector<int16_t>& vecPcm = m_avecPcm[i_s32Chn];
            // 1,440,000 samples are exactly 7500 datagrams of 192, so the buffer stops at the
            // limit without overshooting. Later datagrams are still counted and answered.
            if (vecPcm.size() < kMaxKeptSamples) {
                const int16_t* ps16Samples = reinterpret_cast<const int16_t*>(au8Buf + kHeaderLen);
                vecPcm.insert(vecPcm.end(), ps16Samples, ps16Samples + kPayloadLen / 2);
            }
        }
        // Called after the lock is released, because Answer takes the same non-recursive mutex.
        Answer(i_s32Chn, au8Buf + kHeaderLen, stFrom.sin_addr.s_addr);
    }
}

// Builds the mix behind the space for the header, then sends it in the form the options ask for.
// The send sequence and tone phase need no lock, as only the loop thread gets here.
void CMixBoard::Answer(int i_s32Chn, const uint8_t* i_pu8Pcm, uint32_t i_u32Sender)
{
    uint8_t au8Out[kOddPaddedLen] = {};
    int16_t as16Mix[kPayloadLen / 2];
    memcpy(as16Mix, i_pu8Pcm, kPayloadLen);
    for (size_t i = 0; i < kPayloadLen / 2; ++i) {
        switch (m_stOptions.eMix) {
        // Division rounds toward zero: 7 becomes 3 and -7 becomes -3.
        case MIXBOARD_MIX_GAIN: as16Mix[i] = static_cast<int16_t>(as16Mix[i] / 2); break;
        case MIXBOARD_MIX_SILENCE: as16Mix[i] = 0; break;
        case MIXBOARD_MIX_TONE:
            as16Mix[i] = static_cast<int16_t>(8000 * std::sin(m_dTonePhase[i_s32Chn]));
            // One step is 1/48 of a turn, so a datagram of 192 samples holds four full cycles and
            // the next one joins without a jump. fmod keeps the phase small, so precision does not
            // fade over long runs.
            m_dTonePhase[i_s32Chn] = std::fmod(m_dTonePhase[i_s32Chn] + 2 * M_PI * 1000 / 48000, 2 * M_PI);
            break;
        }
    }
    memcpy(au8Out + kHeaderLen, as16Mix, kPayloadLen);
    uint64_t u64Index;
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        // The index is taken before the drop and odd-size choices, so each good datagram uses up
        // one index and either option applies to a single answer per channel.
        u64Index = m_stCounters.au64Answers[i_s32Chn]++;
    }
    sockaddr_in stTo = SockAddr(i_u32Sender, kAnswerPorts[i_s32Chn]);
    // Writes the header at the moment of sending, with the current sequence; advancing the
    // sequence is left to the caller.
    auto fnSend = [&](size_t i_nLen) {
        FillHeader(au8Out, m_au16SendSeq[i_s32Chn]);
        sendto(m_as32Udp[i_s32Chn], au8Out, i_nLen, 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
    };
    // The option counts channels from 1 and i_s32Chn from 0. If number 5 is dropped, the peer sees
    // 4 and then 6.
    if (m_stOptions.s32DropChannel == i_s32Chn + 1 && u64Index == m_stOptions.u32DropIndex) {
        ++m_au16SendSeq[i_s32Chn]; // lost on the way: its number is gone too
        return;
    }
    if (m_stOptions.s64OddSizesAt >= 0 && u64Index == static_cast<uint64_t>(m_stOptions.s64OddSizesAt)) {
        // The header-only datagram does not advance the sequence. Starting at 5, the three
        // datagrams carry 5, 5 and 6, and the next answer carries 7.
        fnSend(kHeaderLen);
        fnSend(kHeaderLen + 1);
        ++m_au16SendSeq[i_s32Chn];
        fnSend(kOddPaddedLen);
        ++m_au16SendSeq[i_s32Chn];
        return;
    }
    fnSend(kPacketLen);
    ++m_au16SendSeq[i_s32Chn];
}

void CMixBoard::OnAccept()
{
    for (;;) {
        int s32Fd = accept4(m_s32Listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s32Fd < 0)
            return;
        {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            ++m_stCounters.u64Connections;
        }
        if (m_stOptions.bCloseAtOnce) {
            close(s32Fd);
            continue;
        }
        T_Conn* pConn = new T_Conn;
        pConn->s32Fd = s32Fd;
        // A greeting replaces the whole announcement and wins over bNoElements; the late text is
        // queued only after an announcement.
        if (!m_stOptions.strGreeting.empty()) {
            pConn->vecOut.push_back({NowMs(), m_stOptions.strGreeting});
        } else if (!m_stOptions.bNoElements) {
            int64_t s64Now = NowMs();
            std::string strVersion = "<BoardVersion>" + m_stOptions.strVersion + "</BoardVersion>\n";
            if (m_stOptions.s32SplitPauseMs > 0) {
                pConn->vecOut.push_back({s64Now, strVersion + kSuppressStart});
                pConn->vecOut.push_back({s64Now + m_stOptions.s32SplitPauseMs, kSuppressEnd});
            } else {
                pConn->vecOut.push_back({s64Now, strVersion + kSuppressStart + kSuppressEnd});
            }
            if (!m_stOptions.strLateText.empty())
                pConn->vecOut.push_back(
                    {pConn->vecOut.back().first + m_stOptions.s32LatePauseMs, m_stOptions.strLateText});
        }
        m_vecConns.push_back(pConn);
    }
}

// Sends from the front until a piece is not yet due, so the queue has to be in time order.
void CMixBoard::FlushConn(T_Conn& io_stConn, int64_t i_s64NowMs)
{
    while (!io_stConn.vecOut.empty() && io_stConn.vecOut.front().first <= i_s64NowMs) {
        // Small texts on a fresh connection: they fit the socket buffer.
        const std::string& strPiece = io_stConn.vecOut.front().second;
        // MSG_NOSIGNAL keeps a vanished peer from ending the process with SIGPIPE.
        ssize_t nIgnored = send(io_stConn.s32Fd, strPiece.data(), strPiece.size(), MSG_NOSIGNAL);
        (void)nIgnored;
        // Must follow the send, since strPiece refers to the element removed here.
        io_stConn.vecOut.erase(io_stConn.vecOut.begin());
    }
}

// Reads until the socket is empty (true: keep the connection) or the peer has finished (false:
// Loop closes and frees it). All bytes go to the shared text at once, while the log gets whole
// lines.
bool CMixBoard::OnConnData(T_Conn& io_stConn)
{
    for (;;) {
        char achBuf[4096];
        ssize_t nLen = recv(io_stConn.s32Fd, achBuf, sizeof(achBuf), 0);
        if (nLen > 0) {
            std::string strPiece(achBuf, static_cast<size_t>(nLen));
            {
                std::lock_guard<std::mutex> objLock(m_objMutex);
                m_strText += strPiece;
                // A piece still in the queue means the announcement, or late text after it, is not
                // fully out.
                if (!io_stConn.vecOut.empty())
                    m_stCounters.u64EarlyBytes += strPiece.size();
            }
            io_stConn.strLine += strPiece;
            // Searching from the end logs several lines in one call: "a\nb\nc" logs "a\nb\n" and
            // keeps "c" for the next read.
            size_t nEnd = io_stConn.strLine.rfind('\n');
            if (nEnd != std::string::npos) {
                LogText(io_stConn.strLine.substr(0, nEnd + 1));
                io_stConn.strLine.erase(0, nEnd + 1);
            }
            continue;
        }
        if (nLen < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        // The peer half-closed (or the connection broke): a last piece
        // without its line end is logged as it is, then the board closes.
        if (!io_stConn.strLine.empty())
            LogText(io_stConn.strLine);
        io_stConn.strLine.clear();
        std::lock_guard<std::mutex> objLock(m_objMutex);
        ++m_stCounters.u64Closed;
        return false;
    }
}

// Opens and closes the file on each call, so the text can be read by others as soon as the call
// returns. If the file cannot be opened, only the log misses the text; ReceivedText still has it.
void CMixBoard::LogText(const std::string& i_strText)
{
    if (m_stOptions.strLogFile.empty())
        return;
    FILE* pFile = fopen(m_stOptions.strLogFile.c_str(), "a");
    if (pFile == nullptr)
        return;
    fwrite(i_strText.data(), 1, i_strText.size(), pFile);
    fclose(pFile);
}
