// mixercmd: sends one command word, one amplifier volume, or both, to the
// audio-mix board at 128.0.0.1 port 6666, and waits about 3.1 s at most for
// the controller to report the text written.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>
#include <unistd.h>

#include "baselib/mutexguard.h"
#include "baselib/runtimestart.h"
#include "baselib/thread.h"

#include "encoder/mixboardaddress.h"
#include "encoder/mixcontroller.h"

namespace {
// 31 rounds of 100 ms give the 3.1 s limit.
const int WAIT_ROUNDS = 31;
const int WAIT_MS = 100;

// Process exit codes. 0 is also returned after the help text and after a wait that ran out, which
// is told only by the printed warning.
enum { EXIT_SENT = 0, EXIT_BAD_OPTION = 1, EXIT_NOTHING = 2, EXIT_BAD_WORD = 3 };

void PrintUsage(const char* i_pszName)
{
    printf("usage:\n");
    printf("%s [options]\n", i_pszName);
    printf(" OPTIONS:\n");
    printf("    -h --help                   show this help\n");
    printf("    -c --command                command need send to audio mixer\n");
    printf("                                command: reset reboot standby wakeup\n");
    printf("    -a --adj-amp-volume=VOLUME  adjust ampfilier volume\n");
    printf("                                VOLUME: unit dB\n");
}

// Ends the process without tearing down what the runtime's threads still use.
[[noreturn]] void Finish(int i_s32Status)
{
    // _exit does not flush stdio, so text still buffered for a pipe or file, such as the timeout
    // warning, would be lost without this.
    fflush(stdout);
    _exit(i_s32Status);
}

// One pointer type for the controller's send methods without arguments, so that a command word can
// be mapped to its method in a table.
typedef Bool (CMixController::*T_CommandOp)();

struct T_Command {
    const char* pszWord;
    T_CommandOp pfnOp;
};

// Words are matched whole and case-sensitively. A word added here works at once, but the usage
// text lists the words separately.
const T_Command COMMANDS[] = {
    {"reset", &CMixController::SendReset},
    {"reboot", &CMixController::SendReboot},
    {"standby", &CMixController::SendStandby},
    {"wakeup", &CMixController::SendWakeup},
};
} // namespace

// Checks all options before the runtime is started, so the error paths can simply return. Once its
// threads run, the process leaves through Finish only.
int main(int argc, char** argv)
{
    static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                      {"command", required_argument, nullptr, 'c'},
                                      {"adj-amp-volume", required_argument, nullptr, 'a'},
                                      {nullptr, 0, nullptr, 0}};
    // Null means the option was not given. When an option is repeated, the last one counts.
    const char* pszCommand = nullptr;
    const char* pszVolume = nullptr;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hc:a:", kOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': PrintUsage(argv[0]); return EXIT_SENT;
        case 'c': pszCommand = optarg; break;
        case 'a': pszVolume = optarg; break;
        default:
            printf("not support %c\n", s32Opt);
            PrintUsage(argv[0]);
            return EXIT_BAD_OPTION;
        }
    }
    if (pszCommand == nullptr && pszVolume == nullptr) {
        printf("what do you want to do?\n");
        PrintUsage(argv[0]);
        return EXIT_NOTHING;
    }
    T_CommandOp pfnCommand = nullptr;
    if (pszCommand != nullptr) {
        // Resolves the word to a method now, so that an unknown one ends the program before
        // anything is sent, even if a valid volume came with it.
        for (const T_Command& stCommand : COMMANDS) {
            if (strcmp(pszCommand, stCommand.pszWord) == 0)
                pfnCommand = stCommand.pfnOp;
        }
        if (pfnCommand == nullptr) {
            printf("unknown command: %s", pszCommand);
            PrintUsage(argv[0]);
            return EXIT_BAD_WORD;
        }
    }

    StartRuntime(T_RuntimeStart());

    // Never destroyed: the process ends with the main thread.
    CMixController* pController = new CMixController(MIX_BOARD_IP, MIX_BOARD_CONTROL_PORT);
    pController->Start();
    // With both options given, the command is issued before the volume.
    if (pfnCommand != nullptr)
        (pController->*pfnCommand)();
    // Decimal with an optional sign: "-12" is passed on as -12.
    if (pszVolume != nullptr)
        pController->SetAmplifierVolume(static_cast<SInt32>(strtol(pszVolume, nullptr, 10)));

    // Checked once before the first sleep, so a send that is already done costs no 100 ms.
    if (pController->IsDone())
        Finish(EXIT_SENT);
    // Sleeps first and then checks, so the last check comes after the full 3.1 s.
    for (int i = 0; i < WAIT_ROUNDS; ++i) {
        CThread::SleepMs(WAIT_MS);
        if (pController->IsDone())
            Finish(EXIT_SENT);
    }
    printf("WARN: wait for mixer board timeout.\n");
    Finish(EXIT_SENT);
}
