// A USB detector thread with a stick of the stand-in mounted: the detector
// is started (its socket listens before the stick comes), the image
// inserted with "simctl usb", and the mount awaited.
#ifndef TESTS_SUPPORT_STICKTESTUTIL_H
#define TESTS_SUPPORT_STICKTESTUTIL_H

#include <string>

#include <gtest/gtest.h>

#include "recorder/usbdetect.h"

#include "logcapture.h"
#include "usbtestutil.h"
#include "waitfor.h"

// Each USB "add@" of a plug (a plug sends several) costs the detector its
// waits before and after the probe, about 3 s: waits are generous.
const int STICK_WAIT_MS = 90000;

inline void StartWithStick(CUsbDetect& io_objDetect, CLogCapture& io_objLog, const std::string& i_strImage)
{
    io_objDetect.Start();
    ASSERT_TRUE(WaitFor([&] { return io_objLog.Contains("usb detect succeed to start to work."); }, STICK_WAIT_MS));
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + i_strImage), 0);
    ASSERT_TRUE(WaitFor([&] { return io_objDetect.m_b16UDiskMounted.load() == 1; }, STICK_WAIT_MS));
}

#endif
