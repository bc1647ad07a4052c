// mixboard: the audio-mix board stand-in as a program, for people and
// script tests inside a sandboxed host. Serves until SIGINT or SIGTERM.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include "mixboard.h"

namespace {
// Goes to standard output both for --help and for a bad command line; the exit code tells the two
// apart.
void PrintUsage(const char* i_pszName)
{
    printf("usage: %s [options]\n"
           "The audio-mix board at 128.0.0.1 (added to \"lo\" inside a kivhost host):\n"
           "UDP 9000/9001 take the mixer's 408-byte datagrams and answer to ports 8000/8001,\n"
           "TCP 6666 announces the board and logs the commands it receives.\n"
           "  --mix gain|silence|tone  returned audio: each channel at half level (default),\n"
           "                           zeros, or a 1 kHz tone\n"
           "  --drop left:N|right:N    do not send answer N (0 = the first) of that channel\n"
           "  --odd-sizes N            send answer N of each channel as a 24-, a 25- and a\n"
           "                           600-byte datagram\n"
           "  --version TEXT           the BoardVersion text (default 2.1; \"\" sends an empty one)\n"
           "  --split MS               send the FBSuppress element in two pieces MS ms apart\n"
           "  --late TEXT              send TEXT 300 ms after the announcement\n"
           "  --no-elements            send nothing on a control connection\n"
           "  --greeting TEXT          send TEXT on a control connection instead of the\n"
           "                           announcement\n"
           "  --close-at-once          close every control connection as it is accepted\n"
           "  --refuse                 refuse control connections\n"
           "  --log FILE               append every received control line to FILE\n"
           "  --counters FILE          keep the counters in FILE (rewritten when they change)\n"
           "  -h, --help               this text\n"
           "Prints \"mixboard: ready\" once it serves.\n",
           i_pszName);
}

// One line per counter; the first four carry two values, index 0 and then index 1. Eleven numbers
// of at most 20 digits and the labels come to about 300 characters, so the buffer holds the
// largest values.
std::string CountersText(const T_MixBoardCounters& i_stCounters)
{
    char achText[512];
    snprintf(achText, sizeof(achText),
             "datagrams %llu %llu\nbad_header %llu %llu\nseq_errors %llu %llu\nanswers %llu %llu\n"
             "connections %llu\nclosed %llu\nearly_bytes %llu\n",
             (unsigned long long)i_stCounters.au64Datagrams[0], (unsigned long long)i_stCounters.au64Datagrams[1],
             (unsigned long long)i_stCounters.au64BadHeader[0], (unsigned long long)i_stCounters.au64BadHeader[1],
             (unsigned long long)i_stCounters.au64SeqErrors[0], (unsigned long long)i_stCounters.au64SeqErrors[1],
             (unsigned long long)i_stCounters.au64Answers[0], (unsigned long long)i_stCounters.au64Answers[1],
             (unsigned long long)i_stCounters.u64Connections, (unsigned long long)i_stCounters.u64Closed,
             (unsigned long long)i_stCounters.u64EarlyBytes);
    return achText;
}

void WriteFile(const std::string& i_strPath, const std::string& i_strText)
{
    // The text is written beside the target and then renamed over it, in the same directory so
    // that rename works within one file system. A script polling the path does not catch a write
    // in progress.
    std::string strTmp = i_strPath + ".tmp";
    FILE* pFile = fopen(strTmp.c_str(), "w");
    if (pFile == nullptr)
        return;
    fwrite(i_strText.data(), 1, i_strText.size(), pFile);
    fclose(pFile);
    rename(strTmp.c_str(), i_strPath.c_str());
}

// Accepts a whole decimal number from 0 up. Empty text, trailing characters as in "12x", negative
// numbers and values too large for a long are refused, and *o_ps32Value then keeps its old value.
bool ParseNumber(const char* i_pszText, long* o_ps32Value)
{
    char* pszEnd = nullptr;
    // strtol reports an overflow through errno but does not clear it on success, so a value left
    // by an earlier call would look like a failure.
    errno = 0;
    long s32Value = strtol(i_pszText, &pszEnd, 10);
    if (errno != 0 || pszEnd == i_pszText || *pszEnd != '\0' || s32Value < 0)
        return false;
    *o_ps32Value = s32Value;
    return true;
}
} // namespace

// Reads the options, blocks the stop signals, starts the board and then wakes regularly to update
// the counters file until a signal arrives. Exit code 0 is a normal end or --help, 1 a board that
// did not start, 2 a bad command line.
int main(int argc, char** argv)
{
    // The letters are only labels for the switch below. Except for h they are missing from
    // getopt_long's short option string, so "-m" is not accepted for "--mix".
    static const option kOptions[] = {{"mix", required_argument, nullptr, 'm'},
                                      {"drop", required_argument, nullptr, 'd'},
                                      {"odd-sizes", required_argument, nullptr, 'o'},
                                      {"version", required_argument, nullptr, 'v'},
                                      {"split", required_argument, nullptr, 's'},
                                      {"no-elements", no_argument, nullptr, 'n'},
                                      {"refuse", no_argument, nullptr, 'r'},
                                      {"late", required_argument, nullptr, 't'},
                                      {"greeting", required_argument, nullptr, 'g'},
                                      {"close-at-once", no_argument, nullptr, 'x'},
                                      {"log", required_argument, nullptr, 'l'},
                                      {"counters", required_argument, nullptr, 'c'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    T_MixBoardOptions stOptions;
    std::string strCounters;
    int s32Opt;
    long s32Value = 0;
    while ((s32Opt = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'm':
            if (strcmp(optarg, "gain") == 0)
                stOptions.eMix = MIXBOARD_MIX_GAIN;
            else if (strcmp(optarg, "silence") == 0)
                stOptions.eMix = MIXBOARD_MIX_SILENCE;
            else if (strcmp(optarg, "tone") == 0)
                stOptions.eMix = MIXBOARD_MIX_TONE;
            else {
                fprintf(stderr, "mixboard: unknown mix '%s'\n", optarg);
                return 2;
            }
            break;
        case 'd':
            // The number starts right after the prefix, 5 characters for "left:" and 6 for
            // "right:". "left:3" gives channel 1 and index 3.
            if (strncmp(optarg, "left:", 5) == 0 && ParseNumber(optarg + 5, &s32Value))
                stOptions.s32DropChannel = 1;
            else if (strncmp(optarg, "right:", 6) == 0 && ParseNumber(optarg + 6, &s32Value))
                stOptions.s32DropChannel = 2;
            else {
                fprintf(stderr, "mixboard: --drop takes left:N or right:N\n");
                return 2;
            }
            stOptions.u32DropIndex = static_cast<uint32_t>(s32Value);
            break;
        case 'o':
            if (!ParseNumber(optarg, &s32Value)) {
                fprintf(stderr, "mixboard: --odd-sizes takes a number\n");
                return 2;
            }
            stOptions.s64OddSizesAt = s32Value;
            break;
        case 'v': stOptions.strVersion = optarg; break;
        case 's':
            if (!ParseNumber(optarg, &s32Value)) {
                fprintf(stderr, "mixboard: --split takes milliseconds\n");
                return 2;
            }
            stOptions.s32SplitPauseMs = static_cast<int>(s32Value);
            break;
        case 't': stOptions.strLateText = optarg; break;
        case 'n': stOptions.bNoElements = true; break;
        case 'r': stOptions.bRefuse = true; break;
        case 'g': stOptions.strGreeting = optarg; break;
        case 'x': stOptions.bCloseAtOnce = true; break;
        case 'l': stOptions.strLogFile = optarg; break;
        case 'c': strCounters = optarg; break;
        case 'h': PrintUsage(argv[0]); return 0;
        // getopt_long has already named the unknown option or missing argument on standard error;
        // the usage text follows.
        default: PrintUsage(argv[0]); return 2;
        }
    }

    // Blocked signals stay pending instead of ending the process, and sigtimedwait below collects
    // them. One that arrives while the board is still starting is therefore not lost: the first
    // pass of the loop sees it.
    sigset_t stSignals;
    sigemptyset(&stSignals);
    sigaddset(&stSignals, SIGINT);
    sigaddset(&stSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stSignals, nullptr); // the board's thread inherits it

    // The board must be started after the signals are blocked. A thread created earlier would have
    // them unblocked, and a SIGTERM delivered there would kill the process without Stop.
    CMixBoard objBoard(stOptions);
    std::string strErr = objBoard.Start();
    // Start reports a failure as text; an empty string means that the board serves.
    if (!strErr.empty()) {
        fprintf(stderr, "mixboard: %s\n", strErr.c_str());
        return 1;
    }
    printf("mixboard: ready\n");
    // Standard output is fully buffered when it goes to a pipe or file, so without the flush a
    // script waiting for the ready line would not see it while the loop runs.
    fflush(stdout);
    std::string strLast;
    for (;;) {
        // 100 ms in nanoseconds: the longest a change of the counters waits before it is noticed,
        // while a signal ends the wait at once.
        timespec stWait = {0, 100 * 1000 * 1000};
        int s32Sig = sigtimedwait(&stSignals, nullptr, &stWait);
        // The counters are handled before the signal is looked at, so a stop request still gets
        // the latest values compared and written.
        if (!strCounters.empty()) {
            std::string strText = CountersText(objBoard.Counters());
            // The file is touched only when the text differs. strLast starts empty, so the first
            // pass writes the file even if all counters are zero.
            if (strText != strLast)
                WriteFile(strCounters, strText);
            strLast = strText;
        }
        // On a timeout sigtimedwait returns -1, which matches neither signal, and the loop goes
        // on.
        if (s32Sig == SIGINT || s32Sig == SIGTERM)
            break;
    }
    objBoard.Stop();
    return 0;
}
