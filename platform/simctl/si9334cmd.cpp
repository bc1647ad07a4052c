#include "si9334cmd.h"

#include "si9334model.h"

#include <cstdio>
#include <string>

const char* const g_pszSi9334Usage = "       simctl si9334 show\n";

int Si9334Command(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    (void)io_objBoard; // the chip lives on the process's board, which is this one
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "show" && i_argc == 1) {
        for (const std::string& strLine : CSi9334Model::Instance().Report())
            printf("%s\n", strLine.c_str());
        return 0;
    }
    fprintf(stderr, "usage:\n%s", g_pszSi9334Usage);
    return 2;
}
