// vesh's serial relay modes as real processes in a sandboxed host: ptys
// stand in for the UARTs ("/dev/ttyS0", "/dev/ttyS1"), TCP clients connect
// from different loopback addresses, and the supervisor's client-drop
// message is a real netlink datagram with the sender's credentials.
#include <atomic>
#include <thread>

#include <linux/netlink.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include "vesh_testsupport.h"

namespace {

using namespace veshtest;

const uint16_t kPort = 6752;
const char kHostUart[] = "/dev/ttyS0";
const char kClientUart[] = "/dev/ttyS1";
const uid_t kNobody = 65534;

std::vector<std::string> Vesh(std::vector<std::string> i_vecArgs)
{
    i_vecArgs.insert(i_vecArgs.begin(), VESH_PATH);
    return i_vecArgs;
}

// Connects as soon as the relay listens.
int Connect(const char* i_pszFrom, int i_s32RcvBuf = 0)
{
    int fd = -1;
    WaitFor([&] { return (fd = ConnectFrom(i_pszFrom, "127.0.0.1", kPort, i_s32RcvBuf)) >= 0; });
    return fd;
}

// Sends the client-drop message for i_strDigits to the relay's netlink
// port, as root or, from a child process, as nobody. True when it went out.
bool SendDrop(pid_t i_s32Relay, const std::string& i_strDigits, bool i_bAsNobody)
{
    auto fnSend = [&]() -> bool {
        int fd = socket(AF_NETLINK, SOCK_RAW, NETLINK_USERSOCK);
        if (fd < 0)
            return false;
        std::string strPayload = "e_no_heartbeat_" + i_strDigits;
        std::string strMsg(NLMSG_HDRLEN, '\0');
        nlmsghdr stHead{};
        stHead.nlmsg_len = static_cast<uint32_t>(NLMSG_HDRLEN + strPayload.size());
        std::memcpy(&strMsg[0], &stHead, sizeof(stHead));
        strMsg += strPayload;
        sockaddr_nl stTo{};
        stTo.nl_family = AF_NETLINK;
        stTo.nl_pid = static_cast<uint32_t>(i_s32Relay);
        iovec stVec{&strMsg[0], strMsg.size()};
        union {
            cmsghdr stAlign;
            char acSpace[CMSG_SPACE(sizeof(ucred))];
        } uControl{};
        msghdr stMsg{};
        stMsg.msg_name = &stTo;
        stMsg.msg_namelen = sizeof(stTo);
        stMsg.msg_iov = &stVec;
        stMsg.msg_iovlen = 1;
        stMsg.msg_control = uControl.acSpace;
        stMsg.msg_controllen = sizeof(uControl.acSpace);
        cmsghdr* pCmsg = CMSG_FIRSTHDR(&stMsg);
        pCmsg->cmsg_level = SOL_SOCKET;
        pCmsg->cmsg_type = SCM_CREDENTIALS;
        pCmsg->cmsg_len = CMSG_LEN(sizeof(ucred));
        ucred stCred{getpid(), getuid(), getgid()};
        std::memcpy(CMSG_DATA(pCmsg), &stCred, sizeof(stCred));
        bool bSent = sendmsg(fd, &stMsg, 0) == static_cast<ssize_t>(strMsg.size());
        close(fd);
        return bSent;
    };
    if (!i_bAsNobody)
        return fnSend();
    pid_t s32Pid = fork();
    if (s32Pid == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || getuid() != kNobody)
            _exit(2);
        _exit(fnSend() ? 0 : 1);
    }
    return WaitExit(s32Pid) == 0;
}

class VeshRelay : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Stop(&m_s32Host);
        Stop(&m_s32Client);
        for (int fd : m_vecFds)
            close(fd);
    }

    void StartHost(std::vector<std::string> i_vecArgs = {"-h", "-b", "115200-8n1"},
                   const std::function<void()>& i_fnInChild = nullptr)
    {
        m_s32Host = Spawn(Vesh(i_vecArgs), "/var/tmpfs/host", i_fnInChild);
        ASSERT_GT(m_s32Host, 0);
    }

    int Client(const char* i_pszFrom, int i_s32RcvBuf = 0)
    {
        int fd = Connect(i_pszFrom, i_s32RcvBuf);
        EXPECT_GE(fd, 0) << i_pszFrom;
        m_vecFds.push_back(fd);
        return fd;
    }

    // Writes to the host's UART until every client has received something:
    // then the relay has accepted them all. What came is dropped.
    void Sync(CPtyUart& io_objUart, const std::vector<int>& i_vecClients)
    {
        std::vector<bool> vecGot(i_vecClients.size(), false);
        bool bAll = WaitFor([&] {
            io_objUart.Write(".");
            bool b = true;
            for (size_t u = 0; u < i_vecClients.size(); ++u) {
                if (!vecGot[u])
                    vecGot[u] = !ReadSome(i_vecClients[u], 1, 100).empty();
                b = b && vecGot[u];
            }
            return b;
        });
        ASSERT_TRUE(bAll);
        // Dots may still be on their way: a last marker ends them, as the
        // relay keeps the line's order.
        io_objUart.Write("#");
        for (int fd : i_vecClients) {
            std::string strGot;
            ASSERT_TRUE(WaitFor([&] {
                strGot += ReadSome(fd, 1, 100);
                return !strGot.empty() && strGot.back() == '#';
            }));
        }
    }

    pid_t m_s32Host = -1;
    pid_t m_s32Client = -1;
    std::vector<int> m_vecFds;
};

TEST_F(VeshRelay, WriterTokenGivesTheLineToOneClient)
{
    CPtyUart objUart(kHostUart);
    StartHost();
    int fdA = Client("127.0.0.2");
    int fdB = Client("127.0.0.3");
    Sync(objUart, {fdA, fdB});

    // Token free: output goes to every client.
    objUart.Write("hello");
    EXPECT_EQ(ReadSome(fdA, 5), "hello");
    EXPECT_EQ(ReadSome(fdB, 5), "hello");

    // A writes and takes the token: its bytes reach the line, the line's
    // output reaches A alone, and B's bytes are dropped.
    WriteAll(fdA, "cmd");
    EXPECT_EQ(objUart.Read(3), "cmd");
    objUart.Write("r1");
    EXPECT_EQ(ReadSome(fdA, 2), "r1");
    WriteAll(fdB, "bbb");
    EXPECT_EQ(objUart.ReadRest(), "");
    EXPECT_EQ(ReadRest(fdB), "");
    // Writing again keeps it.
    WriteAll(fdA, "more");
    EXPECT_EQ(objUart.Read(4), "more");

    // After the token time (3 s) of silence the token is free again and
    // output reaches B too.
    EXPECT_TRUE(WaitFor(
        [&] {
            objUart.Write("z");
            return !ReadSome(fdB, 1, 200).empty();
        },
        15000));
    Sync(objUart, {fdA, fdB});

    // Now B may take it.
    WriteAll(fdB, "b2");
    EXPECT_EQ(objUart.Read(2), "b2");
    objUart.Write("r2");
    EXPECT_EQ(ReadSome(fdB, 2), "r2");
    EXPECT_EQ(ReadRest(fdA), "");

    // The holder disconnects: the token is free at once, long before its
    // time is up.
    shutdown(fdB, SHUT_WR);
    EXPECT_TRUE(SeesEnd(fdB));
    objUart.Write("r3");
    EXPECT_EQ(ReadSome(fdA, 2), "r3");
    WriteAll(fdA, "a3");
    EXPECT_EQ(objUart.Read(2), "a3");
    EXPECT_TRUE(IsRunning(m_s32Host));
}

TEST_F(VeshRelay, NewestConnectionOfAnAddressAndRootsDropMessageWin)
{
    CPtyUart objUart(kHostUart);
    StartHost({"--host", "--UART_config=9600-8n1", "-o", "60"});
    int fdA1 = Client("127.0.0.2");
    int fdB = Client("127.0.0.3");
    Sync(objUart, {fdA1, fdB});

    // A second connection from A's address closes the first.
    int fdA2 = Client("127.0.0.2");
    EXPECT_TRUE(SeesEnd(fdA1));
    Sync(objUart, {fdA2, fdB});

    // A2 holds the token (for 60 s).
    WriteAll(fdA2, "w");
    EXPECT_EQ(objUart.Read(1), "w");

    // Dropping an address without a connection changes nothing; nobody may
    // drop anyone. Messages are handled in order, so once A2 is gone (root,
    // upper-case digits) the earlier ones have been seen.
    ASSERT_TRUE(SendDrop(m_s32Host, "0900007F", false));
    ASSERT_TRUE(SendDrop(m_s32Host, "0300007F", true));
    ASSERT_TRUE(SendDrop(m_s32Host, "0200007f;more", false));
    EXPECT_TRUE(SeesEnd(fdA2));

    // The token went with A2: B gets the output and may write.
    objUart.Write("after");
    EXPECT_EQ(ReadSome(fdB, 5), "after");
    WriteAll(fdB, "bw");
    EXPECT_EQ(objUart.Read(2), "bw");

    // Root drops B (lower-case digits).
    ASSERT_TRUE(SendDrop(m_s32Host, "0300007f", false));
    EXPECT_TRUE(SeesEnd(fdB));
    // Garbage and a zero address are no drop orders.
    int fdC = Client("127.0.0.4");
    ASSERT_TRUE(SendDrop(m_s32Host, "", false));
    ASSERT_TRUE(SendDrop(m_s32Host, "zz", false));
    ASSERT_TRUE(SendDrop(m_s32Host, "00000000", false));
    Sync(objUart, {fdC});
    objUart.Write("still");
    EXPECT_EQ(ReadSome(fdC, 5), "still");
    EXPECT_TRUE(IsRunning(m_s32Host));
}

TEST_F(VeshRelay, StalledClientIsClosedWithoutStallingTheOthers)
{
    CPtyUart objUart(kHostUart);
    StartHost();
    int fdA = Client("127.0.0.2");
    int fdStalled = Client("127.0.0.4", 4096);
    Sync(objUart, {fdA, fdStalled});

    // Far more than the stalled client's buffers hold goes through the line
    // while A reads everything.
    const size_t kTotal = 4u << 20;
    std::atomic<size_t> uReceived(0);
    std::atomic<bool> bStop(false);
    std::thread objReader([&] {
        char acBuf[65536];
        while (!bStop) {
            pollfd p{fdA, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            ssize_t n = recv(fdA, acBuf, sizeof(acBuf), MSG_DONTWAIT);
            if (n <= 0)
                break;
            uReceived += static_cast<size_t>(n);
        }
    });
    std::string strBlock(65536, 'x');
    size_t uWritten = 0;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (uWritten < kTotal && std::chrono::steady_clock::now() < tEnd) {
        pollfd p{objUart.Master(), POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t n = write(objUart.Master(), strBlock.data(), std::min(strBlock.size(), kTotal - uWritten));
        if (n > 0)
            uWritten += static_cast<size_t>(n);
    }
    EXPECT_EQ(uWritten, kTotal);
    EXPECT_TRUE(WaitFor([&] { return uReceived == kTotal; }, 60000)) << uReceived << " of " << kTotal;
    bStop = true;
    objReader.join();

    // The stalled client's connection was closed: what it still holds is
    // followed by the end of the stream. The relay says whom it dropped.
    EXPECT_TRUE(SeesEnd(fdStalled, 20000));
    EXPECT_TRUE(IsRunning(m_s32Host));
    EXPECT_NE(ReadFile("/var/tmpfs/host.err").find("vesh: client 127.0.0.4 dropped (too slow)"), std::string::npos)
        << ReadFile("/var/tmpfs/host.err");
}

// Bytes waiting in the line's receive side of the pty.
int LinePending(const CPtyUart& i_objUart)
{
    int n = 0;
    return ioctl(i_objUart.Master(), FIONREAD, &n) == 0 ? n : -1;
}

// The writing client sends far more than a slow line takes: the relay holds
// the client back instead of waiting on the line, so the line's output still
// reaches the client meanwhile, and every byte reaches the line in order.
TEST_F(VeshRelay, SlowLineHoldsBackItsWriterOnly)
{
    CPtyUart objUart(kHostUart);
    StartHost({"-h", "-b", "9600-8n1", "-o", "60"});
    int fdA = Client("127.0.0.2");
    Sync(objUart, {fdA});
    WriteAll(fdA, "w");
    ASSERT_EQ(objUart.Read(1), "w");

    const size_t kTotal = 4u << 20;
    std::string strSent(kTotal, '\0');
    for (size_t u = 0; u < kTotal; ++u)
        strSent[u] = static_cast<char>((u * 7) % 251);
    std::thread objWriter([&] {
        int fd = dup(fdA);
        int s32Flags = fcntl(fd, F_GETFL);
        (void)fcntl(fd, F_SETFL, s32Flags & ~O_NONBLOCK);
        size_t uDone = 0;
        while (uDone < kTotal) {
            ssize_t n = send(fd, strSent.data() + uDone, kTotal - uDone, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            uDone += static_cast<size_t>(n);
        }
        close(fd);
    });
    // Nobody reads the line: once its buffer stops filling, the relay has
    // written all the line takes.
    int s32Last = -1, s32Same = 0;
    ASSERT_TRUE(WaitFor([&] {
        int n = LinePending(objUart);
        s32Same = n > 0 && n == s32Last ? s32Same + 1 : 0;
        s32Last = n;
        return s32Same >= 20;
    }));
    objUart.Write("ping");
    std::string strGot;
    EXPECT_TRUE(WaitFor([&] {
        strGot += ReadSome(fdA, SIZE_MAX, 50);
        return strGot.find("ping") != std::string::npos;
    })) << "the line's output waited for the line's input";

    // The line catches up: everything, in order.
    std::string strLine;
    EXPECT_TRUE(WaitFor(
        [&] {
            char acBuf[65536];
            ssize_t n;
            while ((n = read(objUart.Master(), acBuf, sizeof(acBuf))) > 0)
                strLine.append(acBuf, static_cast<size_t>(n));
            return strLine.size() >= kTotal;
        },
        60000))
        << strLine.size() << " of " << kTotal;
    objWriter.join();
    EXPECT_TRUE(strLine == strSent) << "the line's bytes differ from what the client sent";
    EXPECT_TRUE(IsRunning(m_s32Host));
}

TEST_F(VeshRelay, ConnectionBeyondTheDescriptorTableIsRefused)
{
    CPtyUart objUart(kHostUart);
    // The relay starts with descriptors 0 to 1019 taken: its line, listener
    // and netlink socket get 1020 to 1022, the first client 1023, the last
    // that fits the tables.
    StartHost({"-h", "-b", "115200-8n1"}, [] {
        rlimit st{4096, 4096};
        setrlimit(RLIMIT_NOFILE, &st);
        int fdNull = open("/dev/null", O_RDONLY);
        for (int fd = 3; fd < 1020; ++fd)
            if (fd != fdNull)
                dup2(fdNull, fd);
    });
    int fdA = Client("127.0.0.2");
    Sync(objUart, {fdA});
    int fdB = Client("127.0.0.3");
    EXPECT_TRUE(SeesEnd(fdB));
    objUart.Write("only A");
    EXPECT_EQ(ReadSome(fdA, 6), "only A");

    // A's descriptor freed (the relay has closed its side once A sees the
    // end), the next client fits again.
    shutdown(fdA, SHUT_WR);
    EXPECT_TRUE(SeesEnd(fdA));
    close(fdA);
    m_vecFds.erase(m_vecFds.begin());
    int fdC = Client("127.0.0.5");
    Sync(objUart, {fdC});
    objUart.Write("C too");
    EXPECT_EQ(ReadSome(fdC, 5), "C too");
    EXPECT_TRUE(IsRunning(m_s32Host));
}

TEST_F(VeshRelay, HostSetUpFailuresEndWith255)
{
    CPtyUart objUart(kHostUart);
    const std::vector<std::string> aArgs[] = {
        {"-h"},                                         // no line setting
        {"-h", "-b", "115200"},                         // incomplete line setting
        {"-h", "-b", "115200-8n1", "-f", "/dev/ttyS7"}, // no such device
        {"-h", "-b", "115200-8n1", "-f", "/dev/null"},  // not a terminal
    };
    for (const auto& vecArgs : aArgs) {
        T_Run r = RunProgram(Vesh(vecArgs));
        EXPECT_EQ(r.s32Status, 255) << vecArgs.back();
        EXPECT_EQ(r.strOut + r.strErr, "") << vecArgs.back();
    }
}

TEST_F(VeshRelay, ClientModeRelaysBothWaysAndReconnects)
{
    CPtyUart objHostUart(kHostUart);
    CPtyUart objClientUart(kClientUart);
    // The client starts first and keeps trying until the host is there.
    m_s32Client = Spawn(Vesh({"-c", "-d", "127.0.0.1", "-f", kClientUart, "-b", "115200-8n1"}), "/var/tmpfs/client");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(IsRunning(m_s32Client));
    StartHost();

    objClientUart.Write("typed at the client");
    EXPECT_EQ(objHostUart.Read(19, 20000), "typed at the client");
    objHostUart.Write("answer of the host");
    EXPECT_EQ(objClientUart.Read(18), "answer of the host");

    // The host goes away and comes back: the client connects again.
    Stop(&m_s32Host);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    StartHost();
    EXPECT_TRUE(WaitFor(
        [&] {
            objClientUart.Write("x");
            return !objHostUart.Read(1, 200).empty();
        },
        20000));
    (void)objHostUart.ReadRest();
    objHostUart.Write("back");
    EXPECT_EQ(objClientUart.Read(4), "back");

    // The client's line hangs up: client mode ends.
    objClientUart.CloseMaster();
    EXPECT_EQ(WaitExit(m_s32Client), 0);
    m_s32Client = -1;

    // Without a usable host address there is nothing to connect to.
    for (const char* pszAddr : {"", "host.example", "127.0.0.256"}) {
        std::vector<std::string> vecArgs = Vesh({"-c", "-f", kClientUart, "-b", "115200-8n1"});
        if (*pszAddr != '\0') {
            vecArgs.push_back("-d");
            vecArgs.push_back(pszAddr);
        }
        T_Run r = RunProgram(vecArgs);
        EXPECT_EQ(r.s32Status, 1) << pszAddr;
        EXPECT_EQ(r.strErr, "ERROR: please provide the host address (a.b.c.d) with -d\n") << pszAddr;
    }
}

TEST_F(VeshRelay, TestModeEchoesUntilTheLineFails)
{
    CPtyUart objUart(kHostUart);
    m_s32Client = Spawn(Vesh({"-t", "-b", "9600-8e2"}), "/var/tmpfs/test");
    ASSERT_TRUE(WaitFor([&] { return cfgetospeed(&static_cast<const termios&>(objUart.LineSettings())) == B9600; }));
    termios st = objUart.LineSettings();
    EXPECT_EQ(st.c_cflag & CSTOPB, tcflag_t(CSTOPB));
    EXPECT_EQ(st.c_lflag & (ICANON | ECHO), 0u);

    objUart.Write("echo me");
    EXPECT_EQ(objUart.Read(7), "echo me");
    std::string strBig(10000, 'e');
    objUart.Write(strBig);
    EXPECT_EQ(objUart.Read(strBig.size()), strBig);

    objUart.CloseMaster();
    EXPECT_EQ(WaitExit(m_s32Client), 0);
    m_s32Client = -1;
}

} // namespace
