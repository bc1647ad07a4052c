// Outside a sandboxed host "/dev" is the machine's: simctl makes no disk there.
#include <gtest/gtest.h>

#include "boardtestutil.h"
#include "usbtestutil.h"

TEST(UsbDiskOutsideHost, InsertIsRefused)
{
    CTempBoardDir objDir;
    CUsbImages objImages;
    std::string strImage = objImages.Make("one", "16M fat16:12M");
    ASSERT_FALSE(strImage.empty());
    EXPECT_EQ(RunSimctl(objDir.Board(), "usb insert " + strImage), 1);
    std::string strOut;
    EXPECT_EQ(RunShell("losetup -j '" + strImage + "'", &strOut), 0);
    EXPECT_EQ(strOut, "");
}
