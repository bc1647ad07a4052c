/*
 * Sorts a kernel uevent into USB add, USB remove or other by its leading "action@path" text.
 */
#include "recorder/ueventkind.h"

#include <cstring>

E_UeventKind ClassifyUevent(const char* i_pData, UInt32 i_u32Len)
{
    if (!i_pData)
        return UEVENT_OTHER;
    // Only the text before the first NUL counts, so "usb" in a later field does not match.
    const char* pEnd = static_cast<const char*>(memchr(i_pData, '\0', i_u32Len));
    size_t u32Header = pEnd ? size_t(pEnd - i_pData) : i_u32Len;
    bool bUsb = memmem(i_pData, u32Header, "usb", 3) != nullptr;
    if (bUsb && u32Header >= 4 && memcmp(i_pData, "add@", 4) == 0)
        return UEVENT_USB_ADD;
    if (bUsb && u32Header >= 7 && memcmp(i_pData, "remove@", 7) == 0)
        return UEVENT_USB_REMOVE;
    return UEVENT_OTHER;
}
