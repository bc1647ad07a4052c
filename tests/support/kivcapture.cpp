// kivcapture: test-only receiver of UDP datagrams, the other end of the
// encoders' streams in end-to-end tests.
//
//   kivcapture ADDR:PORT --out FILE [--if NAME] [--strip N]
//              [--seconds S] [--count N] [--ready FILE]
//
// ADDR a multicast group: joins it on the interface (default "eth0") and
// takes the group's datagrams on PORT. Any other ADDR: binds ADDR:PORT
// (for example 127.0.0.1:20000).
//
// Output: every datagram as a 4-byte big-endian length and its bytes; with
// --strip N only the bytes after the first N of each datagram, one after
// the other (a stream's TS behind its 36-byte headers, JPEG pieces behind
// their 32-byte headers).
//
// Ends after S seconds (fractions allowed) or N datagrams, whichever comes
// first, or at SIGTERM or SIGINT; at least one of the two limits is needed.
// --ready FILE creates FILE once the socket is bound and joined, so a test
// can start the sender after it.
// Prints "kivcapture: <datagrams> datagrams, <bytes> bytes" on standard
// output. Exit status 0, 2 for bad arguments, 1 when the socket cannot be
// set up or the output cannot be written.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <getopt.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t s_bStop = 0;

void OnSignal(int)
{
    s_bStop = 1;
}

void Usage()
{
    fprintf(stderr, "usage: kivcapture ADDR:PORT --out FILE [--if NAME] [--strip N] [--seconds S] [--count N] "
                    "[--ready FILE]\n");
}

bool ParseNumber(const char* i_pszText, unsigned long i_ulMax, unsigned long* o_pulValue)
{
    char* pszEnd = nullptr;
    errno = 0;
    unsigned long ulValue = strtoul(i_pszText, &pszEnd, 10);
    if (errno != 0 || pszEnd == i_pszText || *pszEnd != '\0' || ulValue > i_ulMax || i_pszText[0] == '-')
        return false;
    *o_pulValue = ulValue;
    return true;
}

bool ParseTarget(const char* i_pszText, in_addr* o_pstAddr, unsigned short* o_pu16Port)
{
    std::string strText(i_pszText);
    size_t nColon = strText.rfind(':');
    unsigned long ulPort = 0;
    if (nColon == std::string::npos || !ParseNumber(strText.c_str() + nColon + 1, 65535, &ulPort) || ulPort == 0)
        return false;
    if (inet_pton(AF_INET, strText.substr(0, nColon).c_str(), o_pstAddr) != 1)
        return false;
    *o_pu16Port = static_cast<unsigned short>(ulPort);
    return true;
}

bool WriteAll(FILE* i_pFile, const void* i_pData, size_t i_nLen)
{
    return i_nLen == 0 || fwrite(i_pData, 1, i_nLen, i_pFile) == i_nLen;
}

} // namespace

int main(int argc, char** argv)
{
    static const struct option aOptions[] = {
        {"out", required_argument, nullptr, 'o'},   {"if", required_argument, nullptr, 'i'},
        {"strip", required_argument, nullptr, 's'}, {"seconds", required_argument, nullptr, 't'},
        {"count", required_argument, nullptr, 'n'}, {"ready", required_argument, nullptr, 'r'},
        {"help", no_argument, nullptr, 'h'},        {nullptr, 0, nullptr, 0}};
    const char* pszOut = nullptr;
    const char* pszReady = nullptr;
    std::string strIf = "eth0";
    unsigned long ulStrip = 0;
    unsigned long ulCount = 0;
    double f64Seconds = 0;
    bool bCount = false, bSeconds = false, bStrip = false;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "h", aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'o': pszOut = optarg; break;
        case 'r': pszReady = optarg; break;
        case 'i': strIf = optarg; break;
        case 's':
            if (!ParseNumber(optarg, 65535, &ulStrip)) {
                fprintf(stderr, "kivcapture: bad --strip '%s'\n", optarg);
                return 2;
            }
            bStrip = true;
            break;
        case 'n':
            if (!ParseNumber(optarg, 1UL << 31, &ulCount) || ulCount == 0) {
                fprintf(stderr, "kivcapture: bad --count '%s'\n", optarg);
                return 2;
            }
            bCount = true;
            break;
        case 't': {
            char* pszEnd = nullptr;
            f64Seconds = strtod(optarg, &pszEnd);
            if (pszEnd == optarg || *pszEnd != '\0' || !(f64Seconds > 0) || f64Seconds > 86400) {
                fprintf(stderr, "kivcapture: bad --seconds '%s'\n", optarg);
                return 2;
            }
            bSeconds = true;
            break;
        }
        case 'h': Usage(); return 0;
        default: Usage(); return 2;
        }
    }
    in_addr stAddr{};
    unsigned short u16Port = 0;
    if (optind + 1 != argc || pszOut == nullptr || (!bCount && !bSeconds) ||
        !ParseTarget(argv[optind], &stAddr, &u16Port)) {
        Usage();
        return 2;
    }
    const bool bGroup = IN_MULTICAST(ntohl(stAddr.s_addr));

    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("kivcapture: socket");
        return 1;
    }
    int s32On = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &s32On, sizeof(s32On));
    // Streams come in bursts of a whole picture: room for many of them.
    int s32Buf = 16 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &s32Buf, sizeof(s32Buf));
    sockaddr_in stBind{};
    stBind.sin_family = AF_INET;
    stBind.sin_port = htons(u16Port);
    // A group's datagrams only: bound to the group address itself.
    stBind.sin_addr = stAddr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&stBind), sizeof(stBind)) != 0) {
        fprintf(stderr, "kivcapture: bind %s:%u: %s\n", inet_ntoa(stAddr), u16Port, strerror(errno));
        return 1;
    }
    if (bGroup) {
        ip_mreqn stReq{};
        stReq.imr_multiaddr = stAddr;
        stReq.imr_ifindex = static_cast<int>(if_nametoindex(strIf.c_str()));
        if (stReq.imr_ifindex == 0) {
            fprintf(stderr, "kivcapture: no interface '%s'\n", strIf.c_str());
            return 1;
        }
        if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &stReq, sizeof(stReq)) != 0) {
            fprintf(stderr, "kivcapture: join %s on %s: %s\n", inet_ntoa(stAddr), strIf.c_str(), strerror(errno));
            return 1;
        }
    }
    FILE* pOut = fopen(pszOut, "wb");
    if (pOut == nullptr) {
        fprintf(stderr, "kivcapture: %s: %s\n", pszOut, strerror(errno));
        return 1;
    }
    if (pszReady != nullptr) {
        FILE* pReady = fopen(pszReady, "w");
        if (pReady == nullptr) {
            fprintf(stderr, "kivcapture: %s: %s\n", pszReady, strerror(errno));
            return 1;
        }
        fclose(pReady);
    }

    // SIGTERM and SIGINT end the capture like its time limit: what was
    // received is written out.
    struct sigaction stAction {
    };
    stAction.sa_handler = OnSignal;
    sigaction(SIGTERM, &stAction, nullptr);
    sigaction(SIGINT, &stAction, nullptr);

    typedef std::chrono::steady_clock T_Clock;
    const T_Clock::time_point tEnd =
        T_Clock::now() + std::chrono::microseconds(static_cast<long long>((bSeconds ? f64Seconds : 86400) * 1e6));
    std::vector<unsigned char> vecBuf(65536);
    unsigned long ulGot = 0;
    unsigned long long u64Bytes = 0;
    bool bOk = true;
    // One waiting datagram into the output; false when none waited.
    auto TakeOne = [&]() {
        ssize_t n = recv(fd, vecBuf.data(), vecBuf.size(), MSG_DONTWAIT);
        if (n < 0)
            return false;
        ++ulGot;
        u64Bytes += static_cast<unsigned long long>(n);
        if (bStrip) {
            if (static_cast<unsigned long>(n) > ulStrip)
                bOk = WriteAll(pOut, vecBuf.data() + ulStrip, static_cast<size_t>(n) - ulStrip);
        } else {
            const unsigned char au8Len[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                             static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
            bOk = WriteAll(pOut, au8Len, 4) && WriteAll(pOut, vecBuf.data(), static_cast<size_t>(n));
        }
        return true;
    };
    auto CountLeft = [&]() { return !bCount || ulGot < ulCount; };
    while (bOk && !s_bStop && CountLeft()) {
        long long s64Left = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - T_Clock::now()).count();
        if (s64Left <= 0)
            break;
        pollfd stPoll{fd, POLLIN, 0};
        int s32Ready = poll(&stPoll, 1, static_cast<int>(s64Left < 200 ? s64Left : 200));
        if (s32Ready < 0 && errno != EINTR) {
            perror("kivcapture: poll");
            return 1;
        }
        if (s32Ready > 0)
            TakeOne();
    }
    // What had arrived when the time ran out or the signal came is kept.
    while (bOk && CountLeft() && TakeOne()) {
    }
    close(fd);
    if (fclose(pOut) != 0 || !bOk) {
        fprintf(stderr, "kivcapture: writing %s failed\n", pszOut);
        return 1;
    }
    printf("kivcapture: %lu datagrams, %llu bytes\n", ulGot, u64Bytes);
    return 0;
}
