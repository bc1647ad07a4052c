// Removable disks of the stand-in, run in a sandboxed host: "simctl usb"
// with images from mkusbimage, the uevents a listener on the kernel's group
// sees, FAT through the wrapped mount(2), and the "/mnt" floor.
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include "boardtestutil.h"
#include "calljournal.h"
#include "mountwrap.h"
#include "usbtestutil.h"
#include "waitfor.h"

namespace {
// A listener on the uevent group, as a detector would be.
class CUeventListener
{
public:
    CUeventListener()
    {
        m_s32Fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        sockaddr_nl stAddr{};
        stAddr.nl_family = AF_NETLINK;
        stAddr.nl_groups = 1;
        if (m_s32Fd >= 0 && bind(m_s32Fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0) {
            close(m_s32Fd);
            m_s32Fd = -1;
        }
    }
    ~CUeventListener()
    {
        if (m_s32Fd >= 0)
            close(m_s32Fd);
    }
    bool Ok() const { return m_s32Fd >= 0; }
    // Waits until i_u32Count messages from the stand-in's sticks (their paths
    // name "ehci.0"; the kernel's own loop events are left out) have come.
    std::vector<std::string> Wait(size_t i_u32Count)
    {
        WaitFor([&] {
            char acBuf[4096];
            ssize_t n;
            while ((n = recv(m_s32Fd, acBuf, sizeof(acBuf), 0)) > 0) {
                std::string strMessage(acBuf, size_t(n));
                if (strMessage.find("ehci.0") != std::string::npos || strMessage.find("kivtest") != std::string::npos)
                    m_vecMessages.push_back(strMessage);
            }
            return m_vecMessages.size() >= i_u32Count;
        });
        std::vector<std::string> vecOut;
        vecOut.swap(m_vecMessages);
        return vecOut;
    }

private:
    int m_s32Fd = -1;
    std::vector<std::string> m_vecMessages;
};

std::string Header(const std::string& i_strMessage)
{
    return i_strMessage.substr(0, i_strMessage.find('\0'));
}

std::vector<std::string> Fields(const std::string& i_strMessage)
{
    std::vector<std::string> vecFields;
    std::istringstream objIn(i_strMessage);
    std::string strField;
    while (std::getline(objIn, strField, '\0'))
        vecFields.push_back(strField);
    return vecFields;
}

// The loop device behind a block node, from the host's sysfs.
struct T_Backing {
    std::string strFile;
    unsigned long long u64Offset = 0;
};

bool BackingOf(const std::string& i_strNode, T_Backing* o_pstBacking)
{
    struct stat stNode;
    if (stat(i_strNode.c_str(), &stNode) != 0 || !S_ISBLK(stNode.st_mode))
        return false;
    std::string strSys = "/sys/dev/block/" + std::to_string(major(stNode.st_rdev)) + ":" +
                         std::to_string(minor(stNode.st_rdev)) + "/loop/";
    std::ifstream objFile(strSys + "backing_file"), objOffset(strSys + "offset");
    return bool(std::getline(objFile, o_pstBacking->strFile)) && bool(objOffset >> o_pstBacking->u64Offset);
}

bool Exists(const std::string& i_strPath)
{
    return access(i_strPath.c_str(), F_OK) == 0;
}

// Each test leaves the host as it found it, even when it failed half-way.
class UsbDisk : public ::testing::Test
{
protected:
    void TearDown() override { UnplugAll(); }
};

TEST_F(UsbDisk, InsertAndRemoveMakeNodesLoopsAndTheSticksUevents)
{
    std::string strImage = UsbImages().Make("two", "64M fat32:40M fat16:16M");
    ASSERT_FALSE(strImage.empty());
    CUeventListener objListener;
    ASSERT_TRUE(objListener.Ok());
    std::string strOut;
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage, &strOut), 0);
    EXPECT_EQ(strOut, "sda\n");

    const std::string strDisk = "/devices/platform/ehci.0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";
    std::vector<std::string> vecAdd = objListener.Wait(5);
    ASSERT_EQ(vecAdd.size(), 5u);
    const char* const apszAdd[] = {
        "add@/devices/platform/ehci.0/usb1/1-1", "add@/devices/platform/ehci.0/usb1/1-1/1-1:1.0",
        "add@/devices/platform/ehci.0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda",
        "add@/devices/platform/ehci.0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda/sda1",
        "add@/devices/platform/ehci.0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda/sda2"};
    for (size_t i = 0; i < vecAdd.size(); ++i)
        EXPECT_EQ(Header(vecAdd[i]), apszAdd[i]);
    std::vector<std::string> vecFields = Fields(vecAdd[3]);
    ASSERT_EQ(vecFields.size(), 6u);
    EXPECT_EQ(vecFields[1], "ACTION=add");
    EXPECT_EQ(vecFields[2], "DEVPATH=" + strDisk + "/sda1");
    EXPECT_EQ(vecFields[3], "SUBSYSTEM=block");
    EXPECT_EQ(vecFields[4], "DEVNAME=sda1");
    EXPECT_EQ(vecFields[5].compare(0, 7, "SEQNUM="), 0);
    EXPECT_EQ(Fields(vecAdd[0])[3], "SUBSYSTEM=usb");

    // Each node is a loop device over its stretch of the image.
    T_Backing stWhole, stFirst, stSecond;
    ASSERT_TRUE(BackingOf("/dev/sda", &stWhole));
    ASSERT_TRUE(BackingOf("/dev/sda1", &stFirst));
    ASSERT_TRUE(BackingOf("/dev/sda2", &stSecond));
    EXPECT_EQ(stWhole.strFile, strImage);
    EXPECT_EQ(stWhole.u64Offset, 0u);
    EXPECT_EQ(stFirst.u64Offset, UsbImages().Offset(strImage, 1));
    EXPECT_EQ(stSecond.u64Offset, UsbImages().Offset(strImage, 2));
    EXPECT_FALSE(Exists("/dev/sda3"));
    ASSERT_EQ(RunSimctl(HostBoard(), "usb show", &strOut), 0);
    EXPECT_NE(strOut.find("sda  image " + strImage), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("/dev/sda2"), std::string::npos) << strOut;

    // A second stick takes the next name and port; "remove" without a name
    // takes the newest.
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage, &strOut), 0);
    EXPECT_EQ(strOut, "sdb\n");
    EXPECT_EQ(Header(objListener.Wait(5).at(0)), "add@/devices/platform/ehci.0/usb1/1-2");
    ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
    EXPECT_FALSE(Exists("/dev/sdb"));
    EXPECT_TRUE(Exists("/dev/sda1"));
    objListener.Wait(5);

    ASSERT_EQ(RunSimctl(HostBoard(), "usb remove sda"), 0);
    std::vector<std::string> vecRemove = objListener.Wait(5);
    ASSERT_EQ(vecRemove.size(), 5u);
    for (size_t i = 0; i < vecRemove.size(); ++i)
        EXPECT_EQ(Header(vecRemove[i]), "remove" + std::string(apszAdd[4 - i]).substr(3));
    EXPECT_EQ(Fields(vecRemove[0])[1], "ACTION=remove");
    EXPECT_FALSE(Exists("/dev/sda"));
    EXPECT_FALSE(Exists("/dev/sda1"));
    EXPECT_EQ(RunSimctl(HostBoard(), "usb remove"), 1);
    ASSERT_EQ(RunSimctl(HostBoard(), "usb show", &strOut), 0);
    EXPECT_EQ(strOut, "no disk\n");
}

TEST_F(UsbDisk, FatMountsThroughTheWrapperAndRemovalWaitsForItsDriver)
{
    std::string strImage = UsbImages().Make("fat32", "48M fat32:40M");
    ASSERT_FALSE(strImage.empty());
    CUeventListener objListener;
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
    objListener.Wait(4);
    ASSERT_EQ(MntTop(), "kivfloor");
    MountJournal().Clear();

    ASSERT_EQ(mount("/dev/sda1", "/mnt/", "vfat", MS_NOATIME, nullptr), 0) << strerror(errno);
    ASSERT_EQ(MountsOn("/mnt").size(), 2u);
    EXPECT_EQ(MountsOn("/mnt").back().strSource, "/dev/sda1");
    EXPECT_EQ(MountsOn("/mnt").back().strType, "fuse.fusefat");
    // The whole disk holds a partition table, no FAT.
    errno = 0;
    EXPECT_EQ(mount("/dev/sda", "/mnt/", "vfat", MS_NOATIME, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(MntTop(), "/dev/sda1");

    // fusefat answers statfs with zeros; the wrapper counts the FAT.
    struct statfs stBefore, stAfter;
    ASSERT_EQ(statfs("/mnt/", &stBefore), 0);
    EXPECT_EQ(stBefore.f_bsize, 512);
    EXPECT_GT(stBefore.f_blocks, 75000u);
    EXPECT_EQ(stBefore.f_bfree, stBefore.f_blocks - 1); // the root folder's cluster

    std::string strData;
    for (int i = 0; i < 40000; ++i)
        strData += "frame " + std::to_string(i) + "\n";
    ASSERT_EQ(mkdir("/mnt/REC", 0755), 0);
    {
        std::ofstream objFile("/mnt/REC/001.MPG", std::ios::binary);
        objFile << strData;
    }

    ASSERT_EQ(statfs("/mnt/", &stAfter), 0);
    EXPECT_LE(stAfter.f_bfree * 512 + strData.size(), stBefore.f_bfree * 512);

    // The removal waits while the partition is mounted.
    std::atomic<int> s32Removed{-100};
    std::thread objRemover([&] { s32Removed = RunSimctl(HostBoard(), "usb remove"); });
    EXPECT_EQ(objListener.Wait(4).size(), 4u);
    EXPECT_EQ(s32Removed.load(), -100);
    EXPECT_EQ(umount("/mnt/"), 0);
    errno = 0;
    EXPECT_EQ(umount2("/mnt/", 0), -1); // the floor stays
    EXPECT_EQ(errno, EINVAL);
    objRemover.join();
    EXPECT_EQ(s32Removed.load(), 0);
    EXPECT_EQ(MntTop(), "kivfloor");
    EXPECT_EQ(MountJournal().Entries(),
              (std::vector<std::string>{"mount /dev/sda1 /mnt/ vfat 0x400 -> 0",
                                        "mount /dev/sda /mnt/ vfat 0x400 -> -1 EINVAL", "umount /mnt/ -> 0",
                                        "umount2 /mnt/ 0 -> -1 EINVAL"}));

    // Written through the FUSE driver, read back with mtools from the image.
    std::string strOffset = std::to_string(UsbImages().Offset(strImage, 1));
    std::string strRead;
    EXPECT_EQ(RunShell("mcopy -n -i '" + strImage + "@@" + strOffset + "' ::/REC/001.MPG - 2>/dev/null", &strRead), 0);
    EXPECT_TRUE(strRead == strData) << strRead.size() << " bytes read, " << strData.size() << " written";
    // mtools counts the same free space.
    std::string strDir;
    EXPECT_EQ(RunShell("mdir -i '" + strImage + "@@" + strOffset + "' :: 2>/dev/null | tr -d ' '", &strDir), 0);
    EXPECT_NE(strDir.find(std::to_string(stAfter.f_bfree * 512) + "bytesfree"), std::string::npos) << strDir;
    std::string strPart = UsbImages().Dir() + "/fat32.part";
    EXPECT_EQ(RunShell("dd if='" + strImage + "' of='" + strPart +
                       "' bs=1M skip=1 count=40 status=none && fsck.vfat -n '" + strPart + "' >/dev/null"),
              0);
}

// A stick pulled while a file on it is still open: the mount cannot go, so
// after the wait its driver is ended. What was written before reaches the
// image, the driver takes its mount off as it ends (the open file keeps the
// detached one), and the next insertion of the same image mounts and reads
// it with a single driver on it.
TEST_F(UsbDisk, PulledWhileMountedItsDriverEndsWithWhatItWasGiven)
{
    std::string strImage = UsbImages().Make("fat32pull", "48M fat32:40M");
    ASSERT_FALSE(strImage.empty());
    CUeventListener objListener;
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
    objListener.Wait(4);
    ASSERT_EQ(mount("/dev/sda1", "/mnt/", "vfat", MS_NOATIME, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mkdir("/mnt/REC", 0755), 0);
    std::string strData(300000, 'r');
    int s32Fd = open("/mnt/REC/002.MPG", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(s32Fd, 0);
    ASSERT_EQ(write(s32Fd, strData.data(), strData.size()), ssize_t(strData.size()));

    for (const char* pszBad :
         {"usb remove --wait", "usb remove --wait x", "usb remove --wait -1", "usb remove sda sdb"})
        EXPECT_EQ(RunSimctl(HostBoard(), pszBad), 2) << pszBad;
    EXPECT_EQ(RunSimctl(HostBoard(), "usb remove --wait 1"), 1);
    EXPECT_FALSE(Exists("/dev/sda1"));
    EXPECT_EQ(MntTop(), "kivfloor");
    close(s32Fd);

    std::string strOffset = std::to_string(UsbImages().Offset(strImage, 1));
    std::string strRead;
    EXPECT_EQ(RunShell("mcopy -n -i '" + strImage + "@@" + strOffset + "' ::/REC/002.MPG - 2>/dev/null", &strRead), 0);
    EXPECT_TRUE(strRead == strData) << strRead.size() << " bytes read, " << strData.size() << " written";

    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
    ASSERT_EQ(mount("/dev/sda1", "/mnt/", "vfat", MS_NOATIME, nullptr), 0) << strerror(errno);
    std::ifstream objFile("/mnt/REC/002.MPG", std::ios::binary);
    std::string strBack((std::istreambuf_iterator<char>(objFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strBack.size(), strData.size());
    objFile.close();
    EXPECT_EQ(umount("/mnt/"), 0);
    EXPECT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
}

// The driver of a mount that was taken off, or detached while a file on it
// is open, holds the device until it ends: a new mount of that device is
// refused with EBUSY meanwhile (two drivers on one FAT overwrite each other's
// tables), and goes through once the driver has ended. A driver that fails
// leaves its own words in the journal.
TEST_F(UsbDisk, AMountOfADeviceALiveDriverHoldsIsRefused)
{
    std::string strImage = UsbImages().Make("fat32held", "48M fat32:40M");
    ASSERT_FALSE(strImage.empty());
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
    ASSERT_EQ(mount("/dev/sda1", "/mnt/", "vfat", MS_NOATIME, nullptr), 0) << strerror(errno);
    const std::string strOther = UsbImages().Dir() + "/other";
    ASSERT_EQ(mkdir(strOther.c_str(), 0755), 0);
    MountJournal().Clear();

    errno = 0;
    EXPECT_EQ(mount("/dev/sda1", strOther.c_str(), "vfat", MS_NOATIME, nullptr), -1);
    EXPECT_EQ(errno, EBUSY);
    std::vector<std::string> vecJournal = MountJournal().Entries();
    ASSERT_EQ(vecJournal.size(), 1u);
    const std::string strRefused = "mount /dev/sda1 " + strOther + " vfat 0x400 -> -1 EBUSY (held by the FUSE driver ";
    EXPECT_EQ(vecJournal[0].compare(0, strRefused.size(), strRefused), 0) << vecJournal[0];
    EXPECT_EQ(MountsOn(strOther).size(), 0u);

    // Detached with a file open: the driver lives on until it is closed.
    int s32Fd = open("/mnt/open.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(s32Fd, 0);
    ASSERT_EQ(umount2("/mnt/", MNT_DETACH), 0);
    EXPECT_EQ(MntTop(), "kivfloor");
    errno = 0;
    EXPECT_EQ(mount("/dev/sda1", "/mnt/", "vfat", MS_NOATIME, nullptr), -1);
    EXPECT_EQ(errno, EBUSY);
    close(s32Fd);
    EXPECT_TRUE(WaitFor([] { return mount("/dev/sda1", "/mnt/", "vfat", MS_NOATIME, nullptr) == 0; }));
    EXPECT_EQ(MntTop(), "/dev/sda1");

    // A second disk onto a folder that is not empty: the driver refuses,
    // and says why.
    std::string strSecond = UsbImages().Make("fat32second", "48M fat32:40M");
    ASSERT_FALSE(strSecond.empty());
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strSecond), 0);
    ASSERT_EQ(RunShell("touch '" + strOther + "/file'"), 0);
    MountJournal().Clear();
    errno = 0;
    EXPECT_EQ(mount("/dev/sdb1", strOther.c_str(), "vfat", MS_NOATIME, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    vecJournal = MountJournal().Entries();
    ASSERT_EQ(vecJournal.size(), 1u);
    EXPECT_NE(vecJournal[0].find("-> -1 EINVAL (fusefat: "), std::string::npos) << vecJournal[0];
    EXPECT_NE(vecJournal[0].find("not empty"), std::string::npos) << vecJournal[0];
    EXPECT_EQ(umount("/mnt/"), 0);
}

TEST_F(UsbDisk, EventSendsTheBytesItIsGiven)
{
    CUeventListener objListener;
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event remove@/kivtest/usb1/1-2 ACTION=remove SEQNUM=7"), 0);
    ASSERT_EQ(RunSimctl(HostBoard(), "usb event --raw add@/kivtest"), 0);
    std::vector<std::string> vecMessages = objListener.Wait(2);
    ASSERT_EQ(vecMessages.size(), 2u);
    EXPECT_EQ(vecMessages[0], std::string("remove@/kivtest/usb1/1-2\0ACTION=remove\0SEQNUM=7\0", 48));
    EXPECT_EQ(vecMessages[1], "add@/kivtest");
    EXPECT_EQ(RunSimctl(HostBoard(), "usb event"), 2);
}

// A stick without a partition table (blank, or its table lost) is the whole
// disk alone, as the kernel shows it; an image that is not there is refused.
TEST_F(UsbDisk, AnImageWithoutATableIsTheWholeDiskAndAMissingOneIsRefused)
{
    std::string strPlain = UsbImages().Dir() + "/plain.img";
    ASSERT_EQ(RunShell("truncate -s 8M '" + strPlain + "'"), 0);
    EXPECT_EQ(RunSimctl(HostBoard(), "usb insert " + strPlain), 0);
    EXPECT_TRUE(Exists("/dev/sda"));
    EXPECT_FALSE(Exists("/dev/sda1"));
    EXPECT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
    EXPECT_EQ(RunSimctl(HostBoard(), "usb insert " + UsbImages().Dir() + "/missing.img"), 1);
    EXPECT_FALSE(Exists("/dev/sda"));
    std::string strOut;
    EXPECT_EQ(RunShell(MKUSBIMAGE_PATH " '" + UsbImages().Dir() + "/bad.img' 8M fat32:16M 2>/dev/null"), 2);
    EXPECT_EQ(RunShell(MKUSBIMAGE_PATH " '" + UsbImages().Dir() + "/bad.img' 8M xfs:4M 2>/dev/null"), 2);
}
} // namespace
