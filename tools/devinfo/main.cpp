// devinfo: prints the appliance's audio, encoder, HDCP and network settings
// and its version line for scripts. Takes no options; arguments are ignored.
#include <cstdio>

#include "devinfo.h"

int main()
{
    puts(GetDevInfoText().c_str());
    return 0;
}
