// Test program for CreateWatchdog. Usage: watchdog_helper <state file> <action>...
// Each child started by the watchdog takes the next action (by the number of
// lines in the state file, to which it adds its pid):
//   eN  exit with code N;  sN  die by signal N;  p  wait to be signalled.
// The parent's SIGUSR1 is caught without SA_RESTART, so a SIGUSR1 cuts its
// wait short.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "baselib/watchdog.h"

static void OnUsr1(int) {}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    struct rlimit rl = {0, 0};
    setrlimit(RLIMIT_CORE, &rl);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnUsr1;
    sigaction(SIGUSR1, &sa, nullptr);

    CreateWatchdog(argv[0]);

    int n = 0;
    {
        std::ifstream in(argv[1]);
        std::string line;
        while (std::getline(in, line))
            ++n;
    }
    {
        std::ofstream out(argv[1], std::ios::app);
        out << getpid() << "\n";
    }
    if (n + 2 >= argc)
        return 0;
    const char* pszAction = argv[n + 2];
    int s32Arg = std::atoi(pszAction + 1);
    switch (pszAction[0]) {
    case 'e': return s32Arg;
    case 's':
        signal(s32Arg, SIG_DFL);
        raise(s32Arg);
        return 99;
    case 'p':
        for (;;)
            pause();
    }
    return 98;
}
