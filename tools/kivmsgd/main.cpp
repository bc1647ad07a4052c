// kivmsgd: answers the management agent's device-information and
// log-location requests. One datagram at a time: a fresh message object per
// request reads the device's information sources again, builds its reply,
// and the reply goes to the agent (the ports: kivmsg.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/runtimestart.h"

#include "kivmsg.h"

namespace {
const size_t RECV_BUF_SIZE = 4096;

void PrintUsage(const char* i_pszProgram)
{
    printf("%s [options]\n", i_pszProgram);
    printf("    -h --help                   show this help\n");
    printf("    -D --daemonize              Daemonize after startup\n");
    printf("    -i --interface=INTERFACE    send the message through the expect interface\n");
    printf("    -p --port=PORT              send the message through the expect port\n");
}

// Datagram socket bound to the address (KIVMSG_REQUEST_ADDR when none) and port;
// -1 after perror naming the failed step.
int OpenUdpSocket(const char* i_pszAddr, UInt16 i_u16Port)
{
    int s32Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s32Fd < 0) {
        perror("socket");
        return -1;
    }
    int s32On = 1;
    if (setsockopt(s32Fd, SOL_SOCKET, SO_REUSEADDR, &s32On, sizeof(s32On)) < 0) {
        perror("setsockopt (SO_REUSEADDR)");
        close(s32Fd);
        return -1;
    }
    struct sockaddr_in stAddr;
    memset(&stAddr, 0, sizeof(stAddr));
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(i_u16Port);
    // A text that is no address must not turn into 255.255.255.255, which
    // Linux binds without complaint and where no request ever arrives.
    bool bAddrOk = inet_aton(i_pszAddr ? i_pszAddr : KIVMSG_REQUEST_ADDR, &stAddr.sin_addr) != 0;
    if (!bAddrOk)
        errno = EADDRNOTAVAIL;
    if (!bAddrOk || bind(s32Fd, reinterpret_cast<struct sockaddr*>(&stAddr), sizeof(stAddr)) < 0) {
        perror("bind");
        close(s32Fd);
        return -1;
    }
    return s32Fd;
}

// Receives and answers datagrams until a receive error.
void Serve(int i_s32Fd, char* io_pBuf)
{
    struct sockaddr_in stReply;
    memset(&stReply, 0, sizeof(stReply));
    stReply.sin_family = AF_INET;
    stReply.sin_addr.s_addr = inet_addr(KIVMSG_REPLY_ADDR);
    stReply.sin_port = htons(KIVMSG_REPLY_PORT);

    for (;;) {
        struct sockaddr_in stFrom;
        socklen_t u32FromLen = sizeof(stFrom);
        ssize_t s32Len =
            recvfrom(i_s32Fd, io_pBuf, RECV_BUF_SIZE, 0, reinterpret_cast<struct sockaddr*>(&stFrom), &u32FromLen);
        if (s32Len < 0) {
            perror("recvfrom error");
            return;
        }
        // An empty datagram is just another request too short to answer:
        // UDP has no peer that could have shut down.
        printf("recv %u bytes message.\n", unsigned(s32Len));
        CKIVMSG* pMsg = CreateMsgObject(io_pBuf, unsigned(s32Len));
        if (!pMsg) {
            printf("detected a unkonwn message.\n");
            continue;
        }
        pMsg->HandleMsg(io_pBuf, unsigned(s32Len));
        ssize_t s32Sent = sendto(i_s32Fd, pMsg->GetRspMsg(), pMsg->GetRspMsgLen(), 0,
                                 reinterpret_cast<struct sockaddr*>(&stReply), sizeof(stReply));
        // A reply that cannot go out (one over the 64 KiB a datagram holds,
        // say) loses only that reply: the daemon keeps serving.
        if (s32Sent < 0)
            printf("sendto error: %s, reply of %u bytes dropped\n", strerror(errno), unsigned(pMsg->GetRspMsgLen()));
        else
            printf("sent %u bytes message out.\n", unsigned(s32Sent));
        delete pMsg;
        printf("destroyed the message object.\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Each progress line reaches a log or a pipe as it happens.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    static const struct option s_astOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"daemonize", no_argument, nullptr, 'D'},
        {"interface", required_argument, nullptr, 'i'},
        {"port", required_argument, nullptr, 'p'},
        {nullptr, 0, nullptr, 0},
    };
    const char* pszAddr = nullptr;
    UInt16 u16Port = KIVMSG_REQUEST_PORT;
    bool bDaemonize = false;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hDi:p:", s_astOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'D': bDaemonize = true; break;
        case 'i': pszAddr = optarg; break;
        case 'p': u16Port = UInt16(strtol(optarg, nullptr, 10)); break;
        default: PrintUsage(argv[0]); return 1;
        }
    }

    // From here on this is the watched child, restarted after a crash.
    if (bDaemonize && !Daemonize(argv[0]))
        perror("daemon");
    InitEthSelect();

    int s32Fd = OpenUdpSocket(pszAddr, u16Port);
    if (s32Fd < 0)
        return 1;
    char* pBuf = new char[RECV_BUF_SIZE];
    Serve(s32Fd, pBuf);
    delete[] pBuf;
    close(s32Fd);
    return 0;
}
