// What the USB disk detector makes of a uevent message: only the header up
// to the first NUL or the received length counts, and nothing past the
// length is read (each case sits in a buffer of exactly its length).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recorder/ueventkind.h"

namespace {

struct T_UeventCase {
    std::string strMessage;
    E_UeventKind eKind;
};

TEST(UeventKind, HeaderDecides)
{
    const std::string strStick = "/devices/platform/ehci.0/usb1/1-1";
    const std::vector<T_UeventCase> vecCases = {
        {"add@" + strStick + std::string("\0ACTION=add\0SUBSYSTEM=usb\0", 25), UEVENT_USB_ADD},
        {"remove@" + strStick + std::string("\0ACTION=remove\0", 15), UEVENT_USB_REMOVE},
        {"add@" + strStick, UEVENT_USB_ADD}, // no NUL at all
        {"remove@/usb", UEVENT_USB_REMOVE},
        // "usb" only in the fields after the header does not count.
        {std::string("add@/devices/virtual/block/loop9\0SUBSYSTEM=usb\0", 46), UEVENT_OTHER},
        {"change@" + strStick, UEVENT_OTHER},
        {"bind@" + strStick, UEVENT_OTHER},
        {"usb add@", UEVENT_OTHER},
        {"add", UEVENT_OTHER},
        {"remove@", UEVENT_OTHER},
        {"", UEVENT_OTHER},
        {std::string("\0add@/usb", 9), UEVENT_OTHER},
        // A full 1024-byte buffer whose "usb" lies beyond it reads as other.
        {"add@/devices/" + std::string(1011, 'x'), UEVENT_OTHER},
        {"add@/devices/" + std::string(1008, 'x') + "usb", UEVENT_USB_ADD},
    };
    for (const T_UeventCase& c : vecCases) {
        SCOPED_TRACE(c.strMessage.substr(0, 40));
        std::vector<char> vecBuf(c.strMessage.begin(), c.strMessage.end());
        EXPECT_EQ(ClassifyUevent(vecBuf.data(), UInt32(vecBuf.size())), c.eKind);
    }
    EXPECT_EQ(ClassifyUevent(nullptr, 10), UEVENT_OTHER);
}

} // namespace
