/*
 * Checks the arguments of one switch command and stores "on" or "off" as an input of the board.
 */
#include "adv7441cmd.h"

#include <cstdio>
#include <cstring>

#include "adv7441model.h"
#include "boardfile.h"

const char* const g_pszAdv7441Usage = "       simctl adv7441 edid-wp on|off\n";

int Adv7441Command(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    // The count is tested first, so i_argv is read only when both words exist.
    if (i_argc != 2 || strcmp(i_argv[0], "edid-wp") != 0 ||
        (strcmp(i_argv[1], "on") != 0 && strcmp(i_argv[1], "off") != 0)) {
        fprintf(stderr, "usage:\n%s", g_pszAdv7441Usage);
        return 2;
    }
    if (!io_objBoard.SetInput(CAdv7441Model::EDID_WP_INPUT, i_argv[1])) {
        fprintf(stderr, "simctl: the board has no room for input <%s>\n", CAdv7441Model::EDID_WP_INPUT);
        return 1;
    }
    return 0;
}
