// devinfo: prints the appliance's audio, encoder, HDCP and network settings
// and its version line for scripts. Takes no options; arguments are ignored.
#include "devinfo.h"

#include <cstdio>

int main()
{
    puts(GetDevInfoText().c_str());
    return 0;
}
