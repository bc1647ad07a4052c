// The generic decoder program: one HDMI output showing one stream.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>

#include "decoder.h"

namespace {

void PrintUsage(const char* i_pszName)
{
    printf("%s [options]\n", i_pszName);
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      Daemonize after startup\n");
}

} // namespace

int main(int argc, char** argv)
{
    // With null flag pointers getopt_long returns the last column, so --daemonize and -D reach the
    // same case; the all-zero entry ends the table.
    static const struct option aOptions[] = {{"help", no_argument, nullptr, 'h'},
                                             {"daemonize", no_argument, nullptr, 'D'},
                                             {nullptr, 0, nullptr, 0}};
    bool bDaemon = false;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hD", aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        // The help goes on starting the program.
        case 'h': PrintUsage(argv[0]); break;
        case 'D': bDaemon = true; break;
        default: PrintUsage(argv[0]); return 1;
        }
    }
    // Detaching waits until the options are parsed, so "-D -x" still prints the usage on the
    // terminal and returns 1 before any fork.
    if (bDaemon && daemon(0, 0) != 0)
        return 1;
    return 0;
}
