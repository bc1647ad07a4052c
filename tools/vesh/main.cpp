// vesh: command-line companion of veshserver. One run does one job, chosen
// by the last mode option: send settings and data to the server, set the
// settings, print the stored settings, or relay a serial port over TCP (host,
// client) or echo it (test).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#include "serialrelay.h"
#include "veshcmd.h"

namespace {
enum E_Mode { kModeUsage, kModeHost, kModeClient, kModeTest, kModeSend, kModeSet, kModeGet };

// The defaults stand for options that are not given. The text pointers refer to argv or to
// literals, so nothing here is owned or freed.
struct T_Options {
    E_Mode eMode = kModeUsage;
    const char* pszDevice = "/dev/ttyS0";
    const char* pszHostAddr = nullptr;
    const char* pszSetting = nullptr;
    SInt32 s32TokenTime = 3;
    const char* pszContent = nullptr;
    // The three flags hold 0 or 1 and go unchanged to send_cmd; set_cfg gets only u32Hex.
    UInt32 u32Hex = 0;
    UInt32 u32CR = 0;
    UInt32 u32LF = 0;
};

// Options are applied in the order getopt_long yields them, so a repeated option or a second mode
// replaces the earlier one. With "-h -c" the run is a client.
void ParseOptions(int argc, char* argv[], T_Options* o_pOpt)
{
    static const option kLongOptions[] = {
        {"host", no_argument, nullptr, 'h'},
        {"client", no_argument, nullptr, 'c'},
        {"UART_port", required_argument, nullptr, 'f'},
        {"host_ip", required_argument, nullptr, 'd'},
        {"UART_config", required_argument, nullptr, 'b'},
        {"test", no_argument, nullptr, 't'},
        {"token_time", required_argument, nullptr, 'o'},
        {"send", required_argument, nullptr, 's'},
        {"set_cfg", no_argument, nullptr, 'S'},
        {"get_cfg", no_argument, nullptr, 'G'},
        {"hex", no_argument, nullptr, 'H'},
        {"return", no_argument, nullptr, 'r'},
        {nullptr, 0, nullptr, 0},
    };
    T_Options& opt = *o_pOpt;
    int s32Opt;
    // A colon marks an option that takes a value. 'n' has only the short form, as kLongOptions has
    // no entry for it.
    while ((s32Opt = getopt_long(argc, argv, "hcf:d:b:to:s:rHnSG", kLongOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': opt.eMode = kModeHost; break;
        case 'c': opt.eMode = kModeClient; break;
        case 'f': opt.pszDevice = optarg; break;
        case 'd': opt.pszHostAddr = optarg; break;
        case 'b': opt.pszSetting = optarg; break;
        case 't': opt.eMode = kModeTest; break;
        // Text without leading digits converts to 0, so the token then lapses at the first change
        // of second after a write.
        case 'o': opt.s32TokenTime = static_cast<SInt32>(std::strtol(optarg, nullptr, 10)); break;
        // The mode and its content are set together, so pszContent is not null whenever kModeSend
        // is chosen, and main can take its length.
        case 's':
            opt.eMode = kModeSend;
            opt.pszContent = optarg;
            break;
        case 'S': opt.eMode = kModeSet; break;
        case 'G': opt.eMode = kModeGet; break;
        case 'H': opt.u32Hex = 1; break;
        case 'r': opt.u32CR = 1; break;
        case 'n': opt.u32LF = 1; break;
        default:
            // getopt has named the fault; a later mode option still counts.
            opt.eMode = kModeUsage;
            break;
        }
    }
}
} // namespace

int main(int argc, char* argv[])
{
    T_Options opt;
    ParseOptions(argc, argv, &opt);

    switch (opt.eMode) {
    // run_host does not come back: it ends the process with its own exit status, and the return
    // below is not reached.
    case kModeHost: (void)run_host(opt.pszDevice, opt.pszSetting, opt.s32TokenTime); break;
    case kModeClient:
        // Only an unusable host address becomes exit status 1; a device that cannot be opened or a
        // failed line still ends with 0.
        if (run_client(opt.pszDevice, opt.pszSetting, opt.pszHostAddr) == RELAY_BAD_HOST_ADDR) {
            std::fprintf(stderr, "ERROR: please provide the host address (a.b.c.d) with -d\n");
            return 1;
        }
        break;
    case kModeTest: (void)run_test(opt.pszDevice, opt.pszSetting); break;
    case kModeSend: {
        SInt32 s32Result = send_cmd(opt.pszDevice, opt.pszSetting, opt.pszContent,
                                    static_cast<UInt32>(std::strlen(opt.pszContent)), opt.u32Hex, opt.u32CR, opt.u32LF);
        // A bad line setting sends nothing and still ends with 0.
        return s32Result == VESH_SEND_TOO_LONG || s32Result == VESH_SEND_FAILED ? 1 : 0;
    }
    case kModeSet: {
        SInt32 s32Result = set_cfg(opt.pszDevice, opt.pszSetting, opt.u32Hex);
        return s32Result == VESH_SEND_TOO_LONG || s32Result == VESH_SEND_FAILED ? 1 : 0;
    }
    case kModeGet: (void)get_cfg(); break;
    case kModeUsage: PrintUsage(); break;
    }
    return 0;
}
