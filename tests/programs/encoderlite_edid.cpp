// Writes the EDID that the lite encoder loads for an HDMI input of model 8
// (the CEA-861 table) to standard output, for a byte compare with the
// chip's EDID memory.
#include <cstdio>

#include "extdrv_adv7441/adv7441.h"

int main()
{
    return fwrite(adv7441_edid_only_861_table, 1, ADV7441_EDID_LEN, stdout) == ADV7441_EDID_LEN ? 0 : 1;
}
