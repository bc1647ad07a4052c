// The USB disk detector in a sandboxed host: probes of a table of disk
// images (ProbeAndMount called directly), and the thread following real
// uevents from the stand-in's sticks. Disks are plugged with "simctl usb".
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "recorder/usbdetect.h"

#include "boardtestutil.h"
#include "calljournal.h"
#include "logcapture.h"
#include "mountwrap.h"
#include "ueventsender.h"
#include "usbtestutil.h"
#include "waitfor.h"

namespace {
// Each "add@" of a plug costs the detector 3 s, and probes run slowly on a
// loaded machine: waits are generous.
const int EVENT_WAIT_MS = 90000;

// The test's own files are opened close-on-exec: the detector's thread may
// start a mount helper meanwhile, which must not keep them (a file of the
// disk held open keeps its mount busy).
// The file's text; "" when it cannot be read.
std::string ReadText(const std::string& i_strPath)
{
    std::string strText;
    FILE* pFile = fopen(i_strPath.c_str(), "re");
    if (pFile == nullptr)
        return strText;
    char acBuf[4096];
    size_t u32Len = 0;
    while ((u32Len = fread(acBuf, 1, sizeof(acBuf), pFile)) > 0)
        strText.append(acBuf, u32Len);
    fclose(pFile);
    return strText;
}

// Writes the whole file; false when a step failed.
bool WriteText(const std::string& i_strPath, const std::string& i_strText)
{
    int s32Fd = open(i_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (s32Fd < 0)
        return false;
    size_t u32Done = 0;
    while (u32Done < i_strText.size()) {
        ssize_t s32Written = write(s32Fd, i_strText.data() + u32Done, i_strText.size() - u32Done);
        if (s32Written <= 0)
            break;
        u32Done += size_t(s32Written);
    }
    return close(s32Fd) == 0 && u32Done == i_strText.size();
}

class UsbDetect : public ::testing::Test
{
protected:
    void SetUp() override { MountJournal().Clear(); }
    void TearDown() override { UnplugAll(); }
    void Insert(const std::string& i_strLayout, const std::string& i_strName)
    {
        std::string strImage = UsbImages().Make(i_strName, i_strLayout);
        ASSERT_FALSE(strImage.empty()) << i_strLayout;
        ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
    }
    // The mount calls, without the refusals of a partition whose driver of
    // the mount just taken off had not ended yet (the detector tries again).
    static std::vector<std::string> Journal()
    {
        std::vector<std::string> vecEntries;
        for (const std::string& str : MountJournal().Entries()) {
            if (str.find("-> -1 EBUSY (held by the FUSE driver ") == std::string::npos)
                vecEntries.push_back(str);
        }
        return vecEntries;
    }
};

struct T_ProbeCase {
    const char* pszName;
    const char* pszLayout; // mkusbimage SIZE PART...
    UInt16 u16Mounted;
    SInt32 s32Kind;
    UInt32 u32Count;
    const char* pszTop;               // source of the top mount on "/mnt" afterwards
    std::vector<std::string> vecLogs; // pieces that must be logged
};

TEST_F(UsbDetect, ProbeMountsTheBestPartitionOfEachDisk)
{
    const std::vector<T_ProbeCase> vecCases = {
        {"fat32", "48M fat32:40M", 1, USB_FS_FAT, 1, "/dev/sda1", {"mount vfat idx{0] [/dev/sda1] to [/mnt/]"}},
        {"twofat",
         "64M fat16:16M fat32:40M",
         1,
         USB_FS_FAT,
         2,
         "/dev/sda2",
         {"mount vfat idx{1] [/dev/sda2] to [/mnt/]", "mount vfat [/dev/sda2] to [/mnt/]"}},
        {"twofat_equal",
         "40M fat16:16M fat16:16M",
         1,
         USB_FS_FAT,
         2,
         "/dev/sda1",
         {"mount vfat [/dev/sda1] to [/mnt/]"}},
        {"exfat_larger_second",
         "64M exfat:16M exfat:40M",
         1,
         USB_FS_OTHER,
         2,
         "/dev/sda2",
         {"unkonwn file sys, use exfat", "mount exfat idx{1] [mount -t exfat /dev/sda2 /mnt/]",
          "Usb Device:</dev/sda2>,Total_size = "}},
        {"exfat_equal", "48M exfat:16M exfat:16M", 1, USB_FS_OTHER, 2, "/dev/sda1", {"Usb Device:</dev/sda2>"}},
        {"no_file_system",
         "16M raw:8M",
         0,
         USB_FS_OTHER,
         1,
         "kivfloor",
         {"unkonwn file sys, use exfat", "did not mount, left out."}},
        // The exFAT partition takes the NTFS kind, and ntfs-3g refuses it.
        {"ntfs_exfat",
         "48M ntfs:16M exfat:16M",
         1,
         USB_FS_NTFS,
         2,
         "/dev/sda1",
         {"mount ntfs idx{0] [ntfs-3g /dev/sda1 /mnt/]", "mount ntfs idx{1] [ntfs-3g /dev/sda2 /mnt/]",
          "usb disk partition idx{1] [/dev/sda2] did not mount, left out."}},
        {"ext2",
         "16M ext2:8M",
         0,
         USB_FS_OTHER,
         0,
         "kivfloor",
         {"have a unsupport usb disk System Type:<ext2>.", "At the Beginning there is No Usb."}},
        {"twelve",
         "160M fat16:12M fat16:12M fat16:12M fat16:12M fat16:12M fat16:12M fat16:12M fat16:12M fat16:12M "
         "fat16:12M fat16:12M fat16:12M",
         1,
         USB_FS_FAT,
         10,
         "/dev/sda1",
         {"mount vfat idx{9] [/dev/sda11]", "usb disk partition </dev/sda12> left out",
          "usb disk partition </dev/sda13> left out"}},
    };
    for (const T_ProbeCase& c : vecCases) {
        SCOPED_TRACE(c.pszName);
        Insert(c.pszLayout, c.pszName);
        CLogCapture objLog;
        CUsbDetect objDetect;
        EXPECT_EQ(objDetect.ProbeAndMount(), TRUE);
        EXPECT_EQ(objDetect.m_b16UDiskMounted.load(), c.u16Mounted);
        EXPECT_EQ(objDetect.GetFsKind(), c.s32Kind);
        EXPECT_EQ(objDetect.GetPartitionCount(), c.u32Count);
        EXPECT_EQ(MntTop(), c.pszTop);
        for (const std::string& strPiece : c.vecLogs)
            EXPECT_TRUE(objLog.Contains(strPiece)) << strPiece;
        // Whatever failed to mount was taken off again: the stack holds at
        // most the kept partition.
        EXPECT_LE(MountsOn("/mnt").size(), 2u);
        if (!c.u16Mounted) {
            objLog.Clear();
            EXPECT_EQ(objDetect.GetUDiskSpace(), 0u);
            EXPECT_TRUE(objLog.Contains("GetUDiskSpace err, no u-disk"));
        }
        ClearMnt();
        ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
    }
}

TEST_F(UsbDetect, TwoFatPartitionsAreMountedInTurnAndTheStackIsTakenDown)
{
    Insert("64M fat16:16M fat32:40M", "twofat_journal");
    CUsbDetect objDetect;
    ASSERT_EQ(objDetect.ProbeAndMount(), TRUE);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"umount /mnt/ -> -1 EINVAL", "mount /dev/sda1 /mnt/ vfat 0x400 -> 0",
                                                   "mount /dev/sda2 /mnt/ vfat 0x400 -> 0", "umount /mnt/ -> 0",
                                                   "umount /mnt/ -> 0", "mount /dev/sda2 /mnt/ vfat 0x400 -> 0"}));
    // A second probe first takes off what the last one mounted (once per
    // partition it recorded).
    MountJournal().Clear();
    ASSERT_EQ(objDetect.ProbeAndMount(), TRUE);
    std::vector<std::string> vecJournal = Journal();
    ASSERT_GE(vecJournal.size(), 3u);
    EXPECT_EQ(vecJournal[0], "umount /mnt/ -> 0");
    EXPECT_EQ(vecJournal[1], "umount /mnt/ -> -1 EINVAL");
    EXPECT_EQ(MountsOn("/mnt").size(), 2u);
}

TEST_F(UsbDetect, SpaceOfAnExfatDiskFollowsWhatIsWritten)
{
    Insert("48M exfat:40M", "exfat_space");
    CLogCapture objLog;
    CUsbDetect objDetect;
    ASSERT_EQ(objDetect.ProbeAndMount(), TRUE);
    ASSERT_EQ(objDetect.m_b16UDiskMounted.load(), 1);
    UInt32 u32Before = objDetect.GetUDiskSpace();
    EXPECT_GT(u32Before, 30u);
    EXPECT_LT(u32Before, 40u);
    EXPECT_TRUE(objLog.Contains("available  = " + std::to_string(u32Before) + " MB"));
    ASSERT_TRUE(WriteText("/mnt/fill.bin", std::string(8 << 20, 'x')));
    UInt32 u32After = objDetect.GetUDiskSpace();
    EXPECT_LE(u32After + 8, u32Before);
    EXPECT_GE(u32After + 9, u32Before);
}

struct T_UeventSocket {
    long long s64Queued = -1; // bytes waiting to be read
    long long s64Drops = -1;  // messages the kernel dropped
};

// The uevent socket of this network namespace bound to port id i_u32Port,
// from /proc/net/netlink ("sk Eth Pid Groups Rmem Wmem Dump Locks Drops
// Inode"); -1 in both when the socket is not listed.
T_UeventSocket UeventSocketOf(UInt32 i_u32Port)
{
    std::istringstream objFile(ReadText("/proc/net/netlink"));
    std::string strLine;
    std::getline(objFile, strLine);
    while (std::getline(objFile, strLine)) {
        char szSk[32];
        unsigned u32Eth = 0, u32Pid = 0, u32Groups = 0, u32Locks = 0;
        long long s64Rmem = 0, s64Wmem = 0, s64Dump = 0, s64Drops = 0;
        if (sscanf(strLine.c_str(), "%31s %u %u %x %lld %lld %llx %u %lld", szSk, &u32Eth, &u32Pid, &u32Groups,
                   &s64Rmem, &s64Wmem, &s64Dump, &u32Locks, &s64Drops) == 9 &&
            u32Eth == NETLINK_KOBJECT_UEVENT && u32Pid == i_u32Port)
            return {s64Rmem, s64Drops};
    }
    return {};
}

bool InJournal(const std::string& i_strEntry)
{
    for (const std::string& str : MountJournal().Entries()) {
        if (str == i_strEntry)
            return true;
    }
    return false;
}

TEST_F(UsbDetect, ThreadFollowsTheSticksUevents)
{
    // What a killed predecessor left on "/mnt", with no disk in: taken off
    // before the first probe.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(mount("kivleft", "/mnt", "tmpfs", 0, nullptr), 0);
    CLogCapture objLog;
    CUsbDetect objDetect;
    objDetect.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("usb detect succeed to start to work."); }, EVENT_WAIT_MS));
    EXPECT_TRUE(objLog.Contains("At the Beginning there is No Usb."));
    EXPECT_EQ(objDetect.m_b16UDiskMounted.load(), 0);
    EXPECT_EQ(objDetect.GetUDiskSpace(), 0u);
    EXPECT_EQ(MountsOn("/mnt").size(), 1u);
    EXPECT_EQ(MntTop(), "kivfloor");

    // Other devices' events are read without a pause: a burst of them is
    // out of the socket at once.
    const std::string strOther = BuildUevent("change@/devices/virtual/misc/burst", {"ACTION=change"});
    std::string strError;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(SendUevent(strOther, &strError)) << strError;
    EXPECT_TRUE(WaitFor([] { return UeventSocketOf(UInt32(getpid())).s64Queued == 0; }, 5000));

    // With nothing mounted, a removal unmounts nothing and an event without
    // "usb" is no plug; a USB "add@" probes (and finds no disk). The event
    // sent after them is read once the detector is done with them.
    MountJournal().Clear();
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event remove@/devices/platform/ehci.0/usb1/1-5"), 0);
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event add@/devices/virtual/block/loop9 ACTION=add"), 0);
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event add@/devices/platform/ehci.0/usb1/1-6 ACTION=add"), 0);
    ASSERT_TRUE(SendUevent(strOther, &strError)) << strError;
    const std::string strNoDisk = "At the Beginning there is No Usb.";
    EXPECT_TRUE(WaitFor([] { return UeventSocketOf(UInt32(getpid())).s64Queued == 0; }, EVENT_WAIT_MS));
    EXPECT_EQ(objLog.Count(strNoDisk), 2u);
    EXPECT_EQ(Journal(), std::vector<std::string>{});

    // A stick comes: probed after its first event, mounted.
    Insert("48M fat32:40M", "thread_fat");
    ASSERT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }, EVENT_WAIT_MS));
    EXPECT_EQ(MntTop(), "/dev/sda1");
    EXPECT_EQ(objDetect.GetFsKind(), USB_FS_FAT);

    // A second stick, with more room, while one is mounted is ignored. The
    // first one pulled, "/mnt" is unmounted twice and a probe finds the
    // second; the rest of the removal's events leave it mounted (the event
    // sent after them is read once the detector is done with them).
    Insert("64M fat32:56M", "thread_fat_larger");
    EXPECT_EQ(MntTop(), "/dev/sda1");
    MountJournal().Clear();
    ASSERT_EQ(RunSimctl(HostBoard(), "usb remove sda"), 0);
    ASSERT_TRUE(
        WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1 && MntTop() == "/dev/sdb1"; }, EVENT_WAIT_MS));
    ASSERT_TRUE(SendUevent(strOther, &strError)) << strError;
    EXPECT_TRUE(WaitFor([] { return UeventSocketOf(UInt32(getpid())).s64Queued == 0; }, EVENT_WAIT_MS));
    const std::vector<std::string> vecUnmountAndProbe = {"umount /mnt/ -> 0", "umount /mnt/ -> -1 EINVAL",
                                                         "umount /mnt/ -> -1 EINVAL", "umount /mnt/ -> -1 EINVAL",
                                                         "mount /dev/sdb1 /mnt/ vfat 0x400 -> 0"};
    EXPECT_EQ(Journal(), vecUnmountAndProbe);
    EXPECT_EQ(objDetect.GetFsKind(), USB_FS_FAT);

    // Another USB device going unmounts "/mnt" all the same; the probe after
    // it mounts the stick still there.
    MountJournal().Clear();
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event remove@/devices/platform/ehci.0/usb1/1-5 ACTION=remove"), 0);
    ASSERT_TRUE(WaitFor([] { return InJournal("mount /dev/sdb1 /mnt/ vfat 0x400 -> 0"); }, EVENT_WAIT_MS));
    EXPECT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }));
    EXPECT_EQ(Journal(), vecUnmountAndProbe);
    EXPECT_EQ(MntTop(), "/dev/sdb1");

    // The stick goes: the removal returns once the detector has let go, and
    // the probe after it finds no disk.
    ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
    EXPECT_TRUE(WaitFor([&] { return objLog.Count(strNoDisk) == 3; }, EVENT_WAIT_MS));
    EXPECT_EQ(objDetect.m_b16UDiskMounted.load(), 0);
    EXPECT_EQ(objDetect.GetFsKind(), USB_FS_OTHER);
    EXPECT_EQ(MntTop(), "kivfloor");
    objDetect.StopAndJoin();
    EXPECT_TRUE(objLog.Contains("usb detect run over."));
}

// Unmounts the detector tried: "/mnt/" is cleared twice per probe of a disk
// of one partition that did not mount (what the last probe mounted, then
// the whole stack).
size_t EmptyUnmounts()
{
    size_t u32Count = 0;
    for (const std::string& str : MountJournal().Entries())
        u32Count += str == "umount /mnt/ -> -1 EINVAL" ? 1 : 0;
    return u32Count;
}

// A stick whose one partition holds no file system: its failure is logged
// once, and it is probed again after growing waits. A plug event probes at
// once and logs again (perhaps another disk); once the partition gets a file
// system, a probe of its own mounts it, with no event.
TEST_F(UsbDetect, AStickThatDoesNotMountIsLoggedOnceAndProbedAfterGrowingWaits)
{
    Insert("48M raw:40M", "reprobe_raw");
    CLogCapture objLog;
    CUsbDetect objDetect;
    MountJournal().Clear();
    objDetect.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("usb detect succeed to start to work."); }, EVENT_WAIT_MS));
    const std::string strFailed = "usb disk partition idx{0] [/dev/sda1] did not mount, left out.";
    EXPECT_EQ(objLog.Count(strFailed), 1u);
    // The first probe's end, then the start of each of the next two.
    size_t u32Start = EmptyUnmounts();
    std::vector<std::chrono::steady_clock::time_point> vecProbes = {std::chrono::steady_clock::now()};
    for (size_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(WaitFor([&] { return EmptyUnmounts() >= u32Start + 2 * i; }, EVENT_WAIT_MS)) << i;
        vecProbes.push_back(std::chrono::steady_clock::now());
    }
    auto fnGapMs = [&](size_t i) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(vecProbes[i + 1] - vecProbes[i]).count();
    };
    // 3 s after the first probe, then 6 s after the second ended.
    EXPECT_GE(fnGapMs(1), fnGapMs(0) + 2000) << fnGapMs(0) << " ms, then " << fnGapMs(1) << " ms";
    EXPECT_EQ(objLog.Count(strFailed), 1u);
    EXPECT_EQ(objLog.Count("unkonwn file sys, use exfat"), 1u);

    // A plug event: probed within moments, not after the wait reached.
    size_t u32Before = EmptyUnmounts();
    auto tPlug = std::chrono::steady_clock::now();
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event add@/devices/platform/ehci.0/usb1/1-6 ACTION=add"), 0);
    ASSERT_TRUE(WaitFor([&] { return EmptyUnmounts() >= u32Before + 2; }, EVENT_WAIT_MS));
    EXPECT_LT(std::chrono::steady_clock::now() - tPlug, std::chrono::milliseconds(ScaledMs(10000)));
    EXPECT_TRUE(WaitFor([&] { return objLog.Count(strFailed) == 2; }));

    // A file system on the partition, no event: the next probe mounts it.
    ASSERT_EQ(RunShell("mkfs.vfat -F 32 /dev/sda1 >/dev/null 2>&1"), 0);
    EXPECT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }, EVENT_WAIT_MS));
    EXPECT_EQ(MntTop(), "/dev/sda1");
    EXPECT_EQ(objDetect.GetFsKind(), USB_FS_FAT);
    objDetect.StopAndJoin();
}

struct T_PlugCase {
    const char* pszName;
    const char* pszLayout;               // mkusbimage SIZE PART...; "": a blank disk, no partition table
    std::vector<std::string> vecFailure; // the lines of its failure
};

// Sticks that do not mount, plugged in while the detector runs: the "add@"
// events of a plug (device, interface, disk, each partition) each probe
// it, but count as one plug, whose failure is logged once, whether the
// disk is probed again later (a partition that did not mount) or not
// (nothing it could mount). Pulled and plugged in again, it is logged once
// more. The event sent after a plug's is read once the detector is done
// with them.
TEST_F(UsbDetect, AStickThatDoesNotMountIsLoggedOncePerPlug)
{
    const std::string strNoDisk = "At the Beginning there is No Usb.";
    const std::string strExt2 = "have a unsupport usb disk System Type:<ext2>.";
    const std::vector<T_PlugCase> vecCases = {
        {"no_file_system", "16M raw:8M", {"usb disk partition idx{0] [/dev/sda1] did not mount, left out."}},
        {"ext2", "16M ext2:8M", {strExt2, strNoDisk}},
        {"ext2_and_blank",
         "24M ext2:8M raw:8M",
         {strExt2, "usb disk partition idx{0] [/dev/sda2] did not mount, left out."}},
        {"no_partition_table", "", {"libparted: /dev/sda: unrecognised disk label", strNoDisk}},
    };
    const std::string strOther = BuildUevent("change@/devices/virtual/misc/plugged", {"ACTION=change"});
    for (const T_PlugCase& c : vecCases) {
        SCOPED_TRACE(c.pszName);
        std::string strImage = UsbImages().Dir() + "/per_plug_" + c.pszName + ".img";
        if (*c.pszLayout != '\0')
            strImage = UsbImages().Make(std::string("per_plug_") + c.pszName, c.pszLayout);
        else
            ASSERT_EQ(RunShell("truncate -s 16M '" + strImage + "'"), 0);
        ASSERT_FALSE(strImage.empty());
        CLogCapture objLog;
        CUsbDetect objDetect;
        objDetect.Start();
        ASSERT_TRUE(WaitFor([&] { return objLog.Contains("usb detect succeed to start to work."); }, EVENT_WAIT_MS));
        objLog.Clear();
        for (size_t u32Plug = 1; u32Plug <= 2; ++u32Plug) {
            SCOPED_TRACE(u32Plug);
            if (u32Plug > 1) {
                ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
            }
            ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
            std::string strError;
            ASSERT_TRUE(SendUevent(strOther, &strError)) << strError;
            EXPECT_TRUE(WaitFor([] { return UeventSocketOf(UInt32(getpid())).s64Queued == 0; }, EVENT_WAIT_MS));
            for (const std::string& strLine : c.vecFailure)
                EXPECT_EQ(objLog.Count(strLine), u32Plug) << strLine;
        }
        objDetect.StopAndJoin();
        UnplugAll();
    }
}

// A stop while the probe waits for a device that the driver of an earlier
// mount still holds ends the wait: the thread is joined within moments.
TEST_F(UsbDetect, AStopEndsTheWaitForAHeldDevice)
{
    Insert("48M fat32:40M", "held_stop");
    {
        CUsbDetect objKilled;
        ASSERT_EQ(objKilled.ProbeAndMount(), TRUE);
        ASSERT_EQ(objKilled.m_b16UDiskMounted.load(), 1);
    }
    // A file kept open on the mount, the mount detached: its driver goes on
    // holding the device.
    int s32Fd = open("/mnt/held.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(s32Fd, 0);
    ASSERT_EQ(umount2("/mnt", MNT_DETACH), 0);
    MountJournal().Clear();
    CUsbDetect objDetect;
    objDetect.Start();
    EXPECT_TRUE(WaitFor(
        [] {
            for (const std::string& str : MountJournal().Entries()) {
                if (str.find("mount /dev/sda1 /mnt/ vfat 0x400 -> -1 EBUSY (held by the FUSE driver ") == 0)
                    return true;
            }
            return false;
        },
        EVENT_WAIT_MS));
    auto tStop = std::chrono::steady_clock::now();
    objDetect.StopAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - tStop, std::chrono::milliseconds(ScaledMs(1000)));
    EXPECT_EQ(objDetect.m_b16UDiskMounted.load(), 0);
    close(s32Fd);
}

// A removed disk whose unmount failed (more mounts stacked on it than the
// detector takes off at once) is unmounted again a few seconds later; a
// stick plugged in meanwhile is probed once "/mnt" is free.
TEST_F(UsbDetect, AStickPluggedInWhileAFailedUnmountIsRetriedIsProbedOnceTheMountPointIsFree)
{
    CLogCapture objLog;
    CUsbDetect objDetect;
    objDetect.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("usb detect succeed to start to work."); }, EVENT_WAIT_MS));
    Insert("48M fat32:40M", "retry_fat");
    ASSERT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }, EVENT_WAIT_MS));
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ(mount("kivstack", "/mnt", "tmpfs", 0, nullptr), 0);
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event remove@/devices/platform/ehci.0/usb1/1-5 ACTION=remove"), 0);
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("unmounting again later"); }, EVENT_WAIT_MS));
    EXPECT_EQ(objDetect.IsUDiskReady(), FALSE);
    MountJournal().Clear();
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event add@/devices/platform/ehci.0/usb1/1-6 ACTION=add"), 0);
    EXPECT_TRUE(WaitFor([] { return InJournal("mount /dev/sda1 /mnt/ vfat 0x400 -> 0"); }, EVENT_WAIT_MS));
    EXPECT_TRUE(WaitFor([&] { return objDetect.IsUDiskReady() == TRUE; }));
    EXPECT_EQ(MountsOn("/mnt").size(), 2u);
    EXPECT_EQ(MntTop(), "/dev/sda1");
    objDetect.StopAndJoin();
}

// A stand-in "mount" first in PATH while it lives (the one before it when
// it ends, however the test ends), in a folder of its own: it runs the
// shell lines i_strBefore there, then the real "mount" with its arguments,
// then i_strAfter, and exits with the real one's status. Made before the
// detector starts and ended after it stops, as PATH is read when it runs.
class CMountFirstInPath
{
public:
    CMountFirstInPath(const std::string& i_strName, const std::string& i_strBefore, const std::string& i_strAfter)
        : m_strDir(UsbImages().Dir() + "/" + i_strName), m_strPath(getenv("PATH") ? getenv("PATH") : "")
    {
        std::string strReal;
        m_bReady = RunShell("command -v mount", &strReal) == 0 && RunShell("mkdir -p '" + m_strDir + "'") == 0;
        strReal.erase(strReal.find_last_not_of("\n") + 1);
        m_bReady = m_bReady && WriteText(m_strDir + "/mount",
                                         "#!/bin/sh\ncd '" + m_strDir + "' || exit 32\n" + i_strBefore + "\n'" +
                                             strReal + "' \"$@\"\nstatus=$?\n" + i_strAfter + "\nexit $status\n");
        m_bReady = m_bReady && RunShell("chmod +x '" + m_strDir + "/mount'") == 0;
        setenv("PATH", (m_strDir + ":" + m_strPath).c_str(), 1);
    }
    ~CMountFirstInPath() { setenv("PATH", m_strPath.c_str(), 1); }
    bool Ready() const { return m_bReady; }
    // A file of its folder.
    std::string File(const std::string& i_strName) const { return m_strDir + "/" + i_strName; }

private:
    std::string m_strDir;
    std::string m_strPath;
    bool m_bReady = false;
};

// The first probe mounts a disk without a file system with "mount -t exfat",
// which a stand-in "mount" first in PATH holds until the test has plugged a
// FAT disk in: that disk's events come while the probe runs, after
// it listed the devices, and must still get the disk mounted.
TEST_F(UsbDetect, ADiskPluggedInDuringTheFirstProbeIsMounted)
{
    CMountFirstInPath objMount("heldmount",
                               "touch started\ni=0\nwhile [ ! -e release ] && [ $i -lt " +
                                   std::to_string(ScaledMs(EVENT_WAIT_MS) / 50) +
                                   " ]; do sleep 0.05; i=$((i + 1)); done",
                               "");
    ASSERT_TRUE(objMount.Ready());
    Insert("16M raw:8M", "first_probe_raw");

    CLogCapture objLog;
    {
        CUsbDetect objDetect;
        objDetect.Start();
        EXPECT_TRUE(WaitFor([&] { return access(objMount.File("started").c_str(), F_OK) == 0; }, EVENT_WAIT_MS));
        Insert("48M fat32:40M", "first_probe_fat");
        ASSERT_EQ(RunShell("touch '" + objMount.File("release") + "'"), 0);
        EXPECT_TRUE(WaitFor([&] { return objLog.Contains("usb detect succeed to start to work."); }, EVENT_WAIT_MS));
        EXPECT_TRUE(objLog.Contains("usb disk partition idx{0] [/dev/sda1] did not mount, left out."));
        EXPECT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }, EVENT_WAIT_MS));
        EXPECT_EQ(MntTop(), "/dev/sdb1");
        EXPECT_TRUE(objLog.Contains("Usb Device:</dev/sdb1>"));
        objDetect.StopAndJoin();
    }
}

// The wait before a disk left unmounted is probed again counts from the
// end of the last probe, whatever ran it: here the first probe, whose
// "mount" takes longer than that wait (a device still held), is followed
// by the next one only after the whole wait, the shortest, 3 s. The
// stand-in "mount" notes when each of its runs starts and ends.
TEST_F(UsbDetect, TheWaitBeforeAProbeAgainCountsFromTheLastProbesEnd)
{
    const long long s64ShortestWaitMs = 3000;
    CMountFirstInPath objMount("slowmount",
                               "echo \"start $(date +%s%N)\" >>runs\n"
                               "if [ ! -e held ]; then touch held; sleep 4; fi",
                               "echo \"end $(date +%s%N)\" >>runs");
    ASSERT_TRUE(objMount.Ready());
    Insert("16M raw:8M", "slow_probe_raw");
    std::vector<long long> vecNs;
    auto fnRuns = [&] {
        vecNs.clear();
        std::istringstream objRuns(ReadText(objMount.File("runs")));
        std::string strWhat;
        long long s64Ns = 0;
        while (objRuns >> strWhat >> s64Ns)
            vecNs.push_back(s64Ns);
        return vecNs.size() >= 3;
    };
    {
        CUsbDetect objDetect;
        objDetect.Start();
        EXPECT_TRUE(WaitFor(fnRuns, EVENT_WAIT_MS));
        objDetect.StopAndJoin();
    }
    ASSERT_GE(vecNs.size(), 3u);
    // The first run's end, then the second's start.
    EXPECT_GE((vecNs[2] - vecNs[1]) / 1000000, s64ShortestWaitMs - 100);
}

// Processes that hold both "/dev/fuse" and the block device i_strDevice
// open: the FUSE drivers of that device, whatever their kind.
int DriversOf(const std::string& i_strDevice)
{
    struct stat stDevice;
    if (stat(i_strDevice.c_str(), &stDevice) != 0)
        return -1;
    int s32Drivers = 0;
    DIR* pProc = opendir("/proc");
    while (dirent* pEntry = pProc ? readdir(pProc) : nullptr) {
        if (atoi(pEntry->d_name) <= 0)
            continue;
        std::string strFds = std::string("/proc/") + pEntry->d_name + "/fd";
        DIR* pFds = opendir(strFds.c_str());
        bool bFuse = false, bDevice = false;
        while (dirent* pFd = pFds ? readdir(pFds) : nullptr) {
            struct stat stFd;
            if (pFd->d_name[0] == '.' || stat((strFds + "/" + pFd->d_name).c_str(), &stFd) != 0)
                continue;
            bFuse = bFuse || (S_ISCHR(stFd.st_mode) && stFd.st_rdev == makedev(10, 229));
            bDevice = bDevice || (S_ISBLK(stFd.st_mode) && stFd.st_rdev == stDevice.st_rdev);
        }
        if (pFds)
            closedir(pFds);
        s32Drivers += bFuse && bDevice ? 1 : 0;
    }
    if (pProc)
        closedir(pProc);
    return s32Drivers;
}

struct T_LeftMountCase {
    const char* pszLayout;
    SInt32 s32Kind;
    // The kind's own mount of the device while its driver still holds it:
    // its status (0 for mount(2) or a helper that succeeded), and how many
    // drivers hold the device after it.
    const char* pszSecondMount;
    int s32SecondStatus;
    const char* pszFsck; // the file system check, read-only, of "/dev/sda1"
};

// A program killed with the disk mounted leaves the mount and its FUSE
// driver behind, here still in use by a process that holds a file open on
// it and is killed in turn while the new detector starts. The detector
// waits for the mount to come free, takes it off, and mounts the disk once
// the old driver has let go of it: one driver, a clean file system. FAT's
// mount is refused while the old driver holds the device (the stand-in's
// EBUSY); ntfs-3g refuses it itself (status 16); the exFAT helper does not
// refuse, but the kernel gives a second mount of the device the superblock
// of the first, so no second driver starts.
TEST_F(UsbDetect, AMountLeftInUseByAKilledProcessIsReplacedWithOneDriver)
{
    const std::vector<T_LeftMountCase> vecCases = {
        {"48M fat32:40M", USB_FS_FAT, "", EBUSY, "fsck.vfat -n"},
        {"48M exfat:40M", USB_FS_OTHER, "mount -t exfat", 0, "fsck.exfat -n"},
        {"48M ntfs:40M", USB_FS_NTFS, "ntfs-3g", 16, "ntfsfix -n"},
    };
    const std::string strSide = UsbImages().Dir() + "/side";
    ASSERT_EQ(RunShell("mkdir -p '" + strSide + "'"), 0);
    for (const T_LeftMountCase& c : vecCases) {
        SCOPED_TRACE(c.pszLayout);
        Insert(c.pszLayout, "left");
        {
            CUsbDetect objKilled;
            ASSERT_EQ(objKilled.ProbeAndMount(), TRUE);
            ASSERT_EQ(objKilled.m_b16UDiskMounted.load(), 1);
            ASSERT_EQ(objKilled.GetFsKind(), c.s32Kind);
        }
        ASSERT_EQ(MntTop(), "/dev/sda1");
        ASSERT_EQ(DriversOf("/dev/sda1"), 1);
        pid_t pidHolder = fork();
        ASSERT_GE(pidHolder, 0);
        if (pidHolder == 0) {
            execl("/bin/sh", "sh", "-c", "exec 3>>/mnt/held.txt && echo held >&3 && exec sleep 600", (char*)nullptr);
            _exit(127);
        }
        // Its line written: the holder may be killed at any moment now.
        ASSERT_TRUE(WaitFor([] {
            struct stat stHeld;
            return stat("/mnt/held.txt", &stHeld) == 0 && stHeld.st_size == 5;
        }));

        // What the kind's own mount does with the held device.
        int s32Second = 0;
        if (*c.pszSecondMount == '\0') {
            s32Second = mount("/dev/sda1", strSide.c_str(), "vfat", MS_NOATIME, nullptr) == 0 ? 0 : errno;
        } else {
            s32Second = RunShell(std::string(c.pszSecondMount) + " /dev/sda1 '" + strSide + "' 2>/dev/null");
        }
        EXPECT_EQ(s32Second, c.s32SecondStatus);
        EXPECT_EQ(DriversOf("/dev/sda1"), 1);
        while (umount(strSide.c_str()) == 0) {
        }

        MountJournal().Clear();
        CLogCapture objLog;
        CUsbDetect objDetect;
        objDetect.Start();
        EXPECT_TRUE(WaitFor([] { return InJournal("umount /mnt/ -> -1 EBUSY"); }, EVENT_WAIT_MS));
        kill(pidHolder, SIGKILL);
        waitpid(pidHolder, nullptr, 0);
        EXPECT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }, 30000));
        EXPECT_EQ(MountsOn("/mnt").size(), 2u);
        EXPECT_EQ(MntTop(), "/dev/sda1");
        EXPECT_EQ(DriversOf("/dev/sda1"), 1);
        EXPECT_FALSE(objLog.Contains("did not mount"));
        {
            std::istringstream objHeld(ReadText("/mnt/held.txt"));
            std::string strHeld;
            EXPECT_TRUE(std::getline(objHeld, strHeld));
            EXPECT_EQ(strHeld, "held");
        }
        objDetect.StopAndJoin();

        // Unmounted, the driver ends having written all it held.
        ClearMnt();
        EXPECT_TRUE(WaitFor([] { return DriversOf("/dev/sda1") == 0; }));
        std::string strFsck;
        EXPECT_EQ(RunShell(std::string(c.pszFsck) + " /dev/sda1 2>&1", &strFsck), 0) << strFsck;
        ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
    }
}

// A file still open on the disk when it is pulled (a recording or playback
// that has not closed yet): the disk is no longer ready at once, the mount
// stays until the file is closed and goes within moments after, and the
// removal, which waits for that, ends with status 0. A file never closed
// gets the mount detached after a bounded wait.
TEST_F(UsbDetect, AFileHeldOpenAcrossARemovalLetsTheMountGoOnceClosedOrAfterABoundedWait)
{
    CLogCapture objLog;
    CUsbDetect objDetect;
    objDetect.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("usb detect succeed to start to work."); }, EVENT_WAIT_MS));
    Insert("48M fat32:40M", "held_fat");
    ASSERT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }, EVENT_WAIT_MS));
    EXPECT_EQ(objDetect.IsUDiskReady(), TRUE);
    int s32Fd = open("/mnt/rec.mpg", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(s32Fd, 0);
    ASSERT_EQ(write(s32Fd, "recording", 9), 9);

    MountJournal().Clear();
    std::atomic<int> s32Removed{-100};
    std::thread objRemover([&] { s32Removed = RunSimctl(HostBoard(), "usb remove"); });
    EXPECT_TRUE(WaitFor([] { return InJournal("umount /mnt/ -> -1 EBUSY"); }, EVENT_WAIT_MS));
    EXPECT_EQ(objDetect.IsUDiskReady(), FALSE);
    EXPECT_EQ(objDetect.m_b16UDiskMounted.load(), 1);
    EXPECT_EQ(MntTop(), "/dev/sda1");
    close(s32Fd);
    // Within a few seconds: the unmount, the driver's end, the removal's own.
    EXPECT_TRUE(WaitFor([&] { return s32Removed.load() != -100; }, 8000));
    objRemover.join();
    EXPECT_EQ(s32Removed.load(), 0);
    EXPECT_EQ(objDetect.m_b16UDiskMounted.load(), 0);
    EXPECT_EQ(MntTop(), "kivfloor");
    EXPECT_FALSE(objLog.Contains("unmounting it lazily"));

    // A file that stays open: after the bounded wait the mount is detached
    // (one warning) and the flag clears; the driver, and so the removal,
    // end once the file is closed.
    Insert("48M fat32:40M", "held_fat_lazy");
    ASSERT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 1; }, EVENT_WAIT_MS));
    s32Fd = open("/mnt/rec.mpg", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(s32Fd, 0);
    s32Removed = -100;
    std::thread objLazyRemover([&] { s32Removed = RunSimctl(HostBoard(), "usb remove"); });
    EXPECT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 0; }, EVENT_WAIT_MS));
    EXPECT_EQ(MntTop(), "kivfloor");
    EXPECT_EQ(objLog.Count(400, "unmounting it lazily"), 1u);
    EXPECT_EQ(s32Removed.load(), -100);
    ASSERT_EQ(write(s32Fd, "+", 1), 1);
    close(s32Fd);
    EXPECT_TRUE(WaitFor([&] { return s32Removed.load() != -100; }, 8000));
    objLazyRemover.join();
    EXPECT_EQ(s32Removed.load(), 0);
    objDetect.StopAndJoin();
}

struct T_OverflowCase {
    const char* pszName;
    bool bDiskAtStart; // a FAT disk, mounted by the first probe
    // The line at which the detector is held (null: its start line), and
    // what the test does before that line comes, given a flag set once the
    // detector's start line was logged (the gate is held already, so it may
    // not use the log capture either).
    const char* pszHoldAt;
    std::function<void(const std::atomic<bool>&)> fnAfterStart;
    // While the detector is held: before its socket is filled, and once the
    // kernel dropped uevents. Neither may use the log capture (its lock is
    // taken before the gate).
    std::function<void()> fnBeforeFlood;
    std::function<void()> fnAfterFlood;
    // Once the detector goes on.
    std::function<void(CUsbDetect&, CLogCapture&)> fnThen;
};

// Uevents of other devices fill the detector's socket while it does not
// read (it reads whatever is queued, then looks again every half second; here
// it is held at its start, its socket bound) until the kernel drops some:
// - the stick plugged in next is mounted all the same;
// - a removal read in the catch-up unmounts the disk and probes once, and
//   no more when that probe mounts nothing (here the disk is gone: the
//   test took its mount off first, so that the removal did not wait);
// - a removal read there whose unmount fails (more mounts stacked on the
//   disk than the detector takes off at once) leaves the disk leaving, and a
//   stick plugged in after the socket filled, whose events are lost, is
//   probed once the retried unmount has freed "/mnt" (it has more room than
//   the first disk, still there);
// - a stick that did not mount, pulled and plugged in again while the
//   socket filled (the detector held at the failure line of the plug's first
//   probe), is a new plug: its failure is logged again, once.
TEST_F(UsbDetect, ADiskPluggedInAfterTheSocketOverflowedIsMounted)
{
    const std::string strRemoveOther = "usb event remove@/devices/platform/ehci.0/usb1/1-5 ACTION=remove";
    const std::string strReplugImage = UsbImages().Make("overflow_replug_raw", "16M raw:8M");
    const std::string strReplugFailed = "usb disk partition idx{0] [/dev/sda1] did not mount, left out.";
    const std::vector<T_OverflowCase> vecCases = {
        {"plug after the overflow", false, nullptr, nullptr, [] {}, [] {},
         [&](CUsbDetect& io_objDetect, CLogCapture&) {
             Insert("48M fat32:40M", "overflow_fat");
             EXPECT_TRUE(WaitFor([&] { return io_objDetect.m_b16UDiskMounted.load() == 1; }, EVENT_WAIT_MS));
             EXPECT_EQ(MntTop(), "/dev/sda1");
         }},
        {"removal read in the catch-up", true, nullptr, nullptr,
         [] {
             EXPECT_EQ(ClearMnt(), 1);
             ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
         },
         [] {},
         [](CUsbDetect& io_objDetect, CLogCapture& io_objLog) {
             const std::string strNoDisk = "At the Beginning there is No Usb.";
             EXPECT_TRUE(WaitFor([&] { return io_objLog.Contains(strNoDisk); }, EVENT_WAIT_MS));
             const std::string strOther = BuildUevent("change@/devices/virtual/misc/after", {"ACTION=change"});
             std::string strError;
             ASSERT_TRUE(SendUevent(strOther, &strError)) << strError;
             EXPECT_TRUE(WaitFor([] { return UeventSocketOf(UInt32(getpid())).s64Queued == 0; }, EVENT_WAIT_MS));
             EXPECT_EQ(io_objLog.Count(strNoDisk), 1u);
             EXPECT_EQ(io_objDetect.m_b16UDiskMounted.load(), 0);
         }},
        {"plug lost while a disk is leaving", true, nullptr, nullptr,
         [&] {
             for (int i = 0; i < 33; ++i)
                 ASSERT_EQ(mount("kivstack", "/mnt", "tmpfs", 0, nullptr), 0);
             ASSERT_EQ(RunSimctl(HostBoard(), strRemoveOther), 0);
         },
         [&] { Insert("64M fat32:56M", "overflow_lost_fat"); },
         [&](CUsbDetect& io_objDetect, CLogCapture& io_objLog) {
             EXPECT_TRUE(WaitFor([&] { return io_objLog.Contains("unmounting again later"); }, EVENT_WAIT_MS));
             EXPECT_TRUE(WaitFor([&] { return io_objDetect.IsUDiskReady() == TRUE && MntTop() == "/dev/sdb1"; },
                                 EVENT_WAIT_MS));
             EXPECT_EQ(MountsOn("/mnt").size(), 2u);
         }},
        {"a stick that did not mount plugged in again", false, strReplugFailed.c_str(),
         [&](const std::atomic<bool>& i_bStarted) {
             // Plugged in once the detector listens: its first "add@" probes it.
             EXPECT_TRUE(WaitFor([&] { return i_bStarted.load(); }, EVENT_WAIT_MS));
             ASSERT_FALSE(strReplugImage.empty());
             ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strReplugImage), 0);
         },
         [&] {
             ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
             ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strReplugImage), 0);
         },
         [] {},
         [&](CUsbDetect&, CLogCapture& io_objLog) {
             EXPECT_TRUE(WaitFor([&] { return io_objLog.Count(strReplugFailed) >= 2; }, EVENT_WAIT_MS));
             const std::string strOther = BuildUevent("change@/devices/virtual/misc/after", {"ACTION=change"});
             std::string strError;
             ASSERT_TRUE(SendUevent(strOther, &strError)) << strError;
             EXPECT_TRUE(WaitFor([] { return UeventSocketOf(UInt32(getpid())).s64Queued == 0; }, EVENT_WAIT_MS));
             EXPECT_EQ(io_objLog.Count(strReplugFailed), 2u);
         }},
    };
    for (const T_OverflowCase& c : vecCases) {
        SCOPED_TRACE(c.pszName);
        if (c.bDiskAtStart)
            Insert("48M fat32:40M", "overflow_start_fat");
        // The detector waits inside the log call of the line it is held at
        // for as long as the test holds the gate, whatever the load: no read
        // empties the socket between two sends.
        std::mutex objGate;
        std::atomic<bool> bHeld{false};
        std::atomic<bool> bStarted{false};
        CLogCapture objLog;
        CUsbDetect objDetect;
        // The watcher takes the gate under the capture's lock: it is set
        // before the gate is held, so the two locks are only ever taken in
        // that order.
        const std::string strHoldAt = c.pszHoldAt ? c.pszHoldAt : "usb detect succeed to start to work.";
        objLog.SetWatcher([&](const CLogCapture::Line& i_stLine) {
            if (i_stLine.strText.find("usb detect succeed to start to work.") != std::string::npos)
                bStarted = true;
            if (i_stLine.strText.find(strHoldAt) != std::string::npos) {
                bHeld = true;
                std::lock_guard<std::mutex> objWait(objGate);
            }
        });
        // Released before the detector is stopped, also when a check below
        // ends the case early.
        std::unique_lock<std::mutex> objHold(objGate);
        objDetect.Start();
        if (c.fnAfterStart)
            c.fnAfterStart(bStarted);
        ASSERT_TRUE(WaitFor([&] { return bHeld.load(); }, EVENT_WAIT_MS));
        EXPECT_EQ(objDetect.m_b16UDiskMounted.load(), c.bDiskAtStart ? 1 : 0);
        c.fnBeforeFlood();
        const std::string strEvent =
            BuildUevent("change@/devices/virtual/misc/flood", {"ACTION=change", "SUBSYSTEM=misc"});
        std::string strError;
        ASSERT_EQ(UeventSocketOf(UInt32(getpid())).s64Drops, 0);
        // The default buffer holds a few hundred.
        for (int i = 0; i < 5000 && UeventSocketOf(UInt32(getpid())).s64Drops == 0; ++i)
            ASSERT_TRUE(SendUevent(strEvent, &strError)) << strError;
        ASSERT_GT(UeventSocketOf(UInt32(getpid())).s64Drops, 0);
        c.fnAfterFlood();
        objHold.unlock();

        c.fnThen(objDetect, objLog);
        EXPECT_TRUE(objLog.Contains("usb detect: uevents lost, the socket was full"));
        objDetect.StopAndJoin();
        ClearMnt();
        UnplugAll();
    }
}

TEST_F(UsbDetect, ThreadEndsWhenItsSocketCannotBeBound)
{
    // The detector binds its port id to the process id: take it first.
    int s32Fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_GE(s32Fd, 0);
    sockaddr_nl stAddr{};
    stAddr.nl_family = AF_NETLINK;
    stAddr.nl_pid = UInt32(getpid());
    ASSERT_EQ(bind(s32Fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)), 0);
    CLogCapture objLog;
    CUsbDetect objDetect;
    objDetect.Start();
    EXPECT_TRUE(WaitFor([&] { return objLog.Contains("######Fail to Start Work."); }, EVENT_WAIT_MS));
    EXPECT_TRUE(objLog.Contains("Fail to Bind NetLink Socket."));
    objDetect.StopAndJoin();
    EXPECT_FALSE(objLog.Contains("usb detect run over."));
    close(s32Fd);
}
} // namespace
