// Fuzz target: uevent classification. The input is copied into a buffer of
// exactly its size (as received, no NUL added), so any read past it is
// caught; the result must follow from the header alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recorder/ueventkind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_u32Size)
{
    if (i_u32Size > 1024) // the detector's receive buffer
        return 0;
    std::vector<char> vecMessage(i_pData, i_pData + i_u32Size);
    const char* pMessage = vecMessage.empty() ? "" : vecMessage.data();
    E_UeventKind eKind = ClassifyUevent(pMessage, UInt32(i_u32Size));

    const void* pNul = memchr(pMessage, '\0', i_u32Size);
    size_t u32Header = pNul ? size_t(static_cast<const char*>(pNul) - pMessage) : i_u32Size;
    std::string strHeader(pMessage, u32Header);
    bool bUsb = strHeader.find("usb") != std::string::npos;
    E_UeventKind eExpected = UEVENT_OTHER;
    if (bUsb && strHeader.compare(0, 4, "add@") == 0)
        eExpected = UEVENT_USB_ADD;
    else if (bUsb && strHeader.compare(0, 7, "remove@") == 0)
        eExpected = UEVENT_USB_REMOVE;
    if (eKind != eExpected)
        abort();
    // The fields after the header never count.
    if (pNul && ClassifyUevent(pMessage, UInt32(u32Header)) != eKind)
        abort();
    return 0;
}
