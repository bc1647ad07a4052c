// The decoder boards' chips in an appliance host: which chips answer on
// boards of each kind, the IP decoder's audio chips and VGA monitor EDID,
// and the generic decoder's EP91A1K with its presence and refused writes.
// simctl (another process) changes the kind and drives the chips through
// the board file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/kivi2c.h"

#include "boardfile.h"
#include "boardtestutil.h"
#include "edidbuilder.h"
#include "i2cwritelog.h"
#include "sandboxbustest.h"

namespace {
// Fixture with two descriptors: m_s32Fd from CSandboxBusTest, on which the tests reach the chips
// at 0x70, 0x69, 0x11 and 0x59, and m_s32Bus1 for the VGA monitor's EDID at 0x50. Simctl() changes
// the board from another process while both stay open, so a test sees the change on descriptors
// opened before it.
class DecoderBoard : public CSandboxBusTest
{
protected:
    void SetUp() override
    {
        CSandboxBusTest::SetUp();
        m_s32Bus1 = open("/dev/i2c-1", O_RDWR);
        ASSERT_GE(m_s32Bus1, 0);
        // Cleared last, so the entries a test counts start from its own writes.
        CI2cWriteLog::Clear(CBoardFile::Instance());
    }
    // GoogleTest calls this even after a failed ASSERT in SetUp, so m_s32Bus1 may still be -1. The
    // board kind is put back before the base class tears down, because Simctl() still needs the
    // board named by KIV_BOARD.
    void TearDown() override
    {
        if (m_s32Bus1 >= 0)
            close(m_s32Bus1);
        Simctl("board kind none");
        CSandboxBusTest::TearDown();
    }
    // Runs simctl on the board in KIV_BOARD and returns its output. An exit status other than the
    // expected one fails the test but does not stop it. The tests expect 1 for input that was
    // understood but refused and 2 for a malformed command.
    std::string Simctl(const std::string& i_strArgs, int i_s32Status = 0)
    {
        std::string strOut;
        EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), i_strArgs, &strOut), i_s32Status) << i_strArgs;
        return strOut;
    }
    // errno of a one-byte register read at a 7-bit address, 0 when it answered.
    int Probe(int i_s32Fd, UInt8 i_u8Addr, UInt8* o_pu8Value = nullptr)
    {
        // kiv_i2cinfo takes the address shifted left by one, so 0x50 goes in as 0xA0. The register
        // is fixed at 0, which is therefore the one whose value comes back in o_pu8Value.
        kiv_i2cinfo stInfo = {UInt8(i_u8Addr << 1), 0, 0, nullptr, 0};
        errno = 0;
        int s32Ret = kiv_i2c_read_byte(i_s32Fd, &stInfo);
        if (o_pu8Value)
            *o_pu8Value = stInfo.data;
        return s32Ret < 0 ? errno : 0;
    }
    // Returns 0 or errno like Probe(), but writes through m_s32Fd only, so it can't reach the
    // second bus.
    int WriteReg(UInt8 i_u8Addr, UInt8 i_u8Reg, UInt8 i_u8Value)
    {
        kiv_i2cinfo stInfo = {UInt8(i_u8Addr << 1), i_u8Reg, i_u8Value, nullptr, 0};
        errno = 0;
        return kiv_i2c_write_byte(m_s32Fd, &stInfo) < 0 ? errno : 0;
    }
    // Reads i_u16Len bytes from EDID offset i_u8Start in one call. The buffer starts as zeros, so
    // callers look at *o_ps32Errno to tell a missing monitor from data.
    std::vector<UInt8> ReadEdid(UInt8 i_u8Start, UInt16 i_u16Len, int* o_ps32Errno)
    {
        std::vector<UInt8> vec(i_u16Len, 0);
        kiv_i2cinfo stInfo = {0xA0, i_u8Start, 0, vec.data(), i_u16Len};
        errno = 0;
        *o_ps32Errno = kiv_i2c_read_buf(m_s32Bus1, &stInfo) < 0 ? errno : 0;
        return vec;
    }
    // An EDID file the test plugs with simctl.
    std::string EdidFile(const std::string& i_strName, const std::vector<UInt8>& i_vecBytes)
    {
        std::string strPath = "/var/tmpfs/" + i_strName;
        EXPECT_TRUE(WriteBytesFile(strPath, i_vecBytes)) << strPath;
        return strPath;
    }

    int m_s32Bus1 = -1;
};

TEST_F(DecoderBoard, EachKindCarriesItsChips)
{
    // Plugged once before the loop, so whether 0x50 answers depends on the board kind alone.
    std::string strMonitor = EdidFile("monitor.bin", CEdidBuilder().Bytes());
    Simctl("vga plug " + strMonitor);
    const struct {
        const char* pszKind;
        bool bMux, bAudio, bEp91, bVga;
    } aCases[] = {
        {"none", true, false, false, false},
        {"encrec", true, false, false, false},
        {"ipdecoder", false, true, false, true},
        {"decoder", false, false, true, false},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszKind);
        Simctl(std::string("board kind ") + c.pszKind);
        // An address without a chip must fail with ENXIO in particular; another errno fails the
        // case too.
        auto Expect = [](bool b) { return b ? 0 : ENXIO; };
        EXPECT_EQ(Probe(m_s32Fd, 0x70), Expect(c.bMux));
        EXPECT_EQ(Probe(m_s32Fd, 0x69), Expect(c.bAudio));
        EXPECT_EQ(Probe(m_s32Fd, 0x11), Expect(c.bAudio));
        EXPECT_EQ(Probe(m_s32Fd, 0x59), Expect(c.bEp91));
        EXPECT_EQ(Probe(m_s32Bus1, 0x50), Expect(c.bVga));
    }
}

TEST_F(DecoderBoard, EncoderChipsBehindAnOpenChannelVanishOnADecoderBoard)
{
    // Channel 0 of the multiplexer left open: the encoder-recorder's codec
    // at 0x69 answers there, and nobody but the IP decoder's chip does on
    // the IP decoder's board.
    const UInt8 au8Select[2] = {0, 0x08};
    // 0xE0 is the multiplexer's address 0x70 in shifted form.
    kiv_i2cinfo stSelect = {0xE0, au8Select[0], au8Select[1], nullptr, 0};
    ASSERT_GE(kiv_i2c_write_byte(m_s32Fd, &stSelect), 0);
    ASSERT_EQ(WriteReg(0x69, 0x08, 0x5A), 0);
    Simctl("board kind ipdecoder");
    UInt8 u8Value = 0;
    EXPECT_EQ(Probe(m_s32Fd, 0x70), ENXIO);
    // Same address and register as the 0x5A write above, but now the IP decoder's chip takes it.
    // If both kinds shared one register store, the 0x5A expected at the end would have become
    // 0x02.
    ASSERT_EQ(WriteReg(0x69, 0x08, 0x02), 0);
    EXPECT_EQ(Probe(m_s32Fd, 0x69, &u8Value), 0);
    Simctl("board kind none");
    // Read directly because Probe() only reads register 0 and the value sits in 0x08; 0xD2 is 0x69
    // shifted. The channel isn't selected again, so the answer also shows that the multiplexer's
    // selection outlived the change of kind.
    kiv_i2cinfo stRead = {0xD2, 0x08, 0, nullptr, 0};
    ASSERT_GE(kiv_i2c_read_byte(m_s32Fd, &stRead), 0);
    EXPECT_EQ(stRead.data, 0x5A) << "the encoder-recorder's codec kept its own register";
}

TEST_F(DecoderBoard, IpDecoderAudioChipsKeepWhatAProgramWrote)
{
    Simctl("board kind ipdecoder");
    const struct {
        UInt8 u8Addr, u8Reg, u8Value;
    } aWrites[] = {{0x69, 0x08, 0x02}, {0x69, 0x13, 0x40}, {0x11, 0x01, 0x01}, {0x11, 0x05, 0x80}};
    for (const auto& w : aWrites)
        ASSERT_EQ(WriteReg(w.u8Addr, w.u8Reg, w.u8Value), 0);
    std::string strDump = Simctl("i2c dump 0 0x11");
    // One dump line is 52 characters: "00:" is 3, sixteen " xx" groups are 48, and the newline is
    // 1. Writes to registers 0x01 and 0x05 therefore show in the second and sixth columns; the
    // two-line check below takes 104.
    EXPECT_EQ(strDump.substr(0, 52), "00: 00 01 00 00 00 80 00 00 00 00 00 00 00 00 00 00\n") << strDump;
    strDump = Simctl("i2c dump 0 0x69");
    EXPECT_EQ(strDump.substr(0, 104), "00: 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00\n"
                                      "10: 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00\n")
        << strDump;
    // Directly on the bus, as the write log names it.
    std::vector<CI2cWriteLog::T_Entry> vecLog = CI2cWriteLog::Entries(CBoardFile::Instance(), 0);
    // One entry for each row of aWrites, in order, so entry 3 is the last write to 0x11.
    ASSERT_EQ(vecLog.size(), 4u);
    EXPECT_EQ(vecLog[0].strPath, "");
    EXPECT_EQ(vecLog[3].u8Addr, 0x11);
}

TEST_F(DecoderBoard, VgaMonitorAnswersWhilePluggedWithItsWholeEdid)
{
    Simctl("board kind ipdecoder");
    std::vector<UInt8> vecSmall = CEdidBuilder().Detailed(0, 10800, 1280, 408, 1024, 42).Bytes();
    // The CEA extension adds a second 128-byte block to the base block, giving 256.
    std::vector<UInt8> vecLarge = CEdidBuilder().Cea(3, 0, {}).Bytes();
    ASSERT_EQ(vecLarge.size(), 256u);
    int s32Errno = -1;
    ReadEdid(0, 128, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO) << "no monitor yet";
    EXPECT_EQ(Simctl("vga show"), "vga: unplugged, 0 changes\n");

    Simctl("vga plug " + EdidFile("small.bin", vecSmall));
    EXPECT_EQ(ReadEdid(0, 128, &s32Errno), vecSmall);
    EXPECT_EQ(s32Errno, 0);
    // The pointer wraps at the EDID's end.
    std::vector<UInt8> vecWrap = ReadEdid(126, 4, &s32Errno);
    // Four bytes from offset 126 of a 128-byte EDID come from offsets 126, 127, 0 and 1.
    EXPECT_EQ(vecWrap, (std::vector<UInt8>{vecSmall[126], vecSmall[127], vecSmall[0], vecSmall[1]}));
    EXPECT_EQ(Simctl("vga show"), "vga: plugged, EDID 128 bytes from small.bin, 1 changes\n");

    // Plugging over a plugged monitor replaces its EDID and counts as one change, not as an unplug
    // and a plug.
    Simctl("vga plug " + EdidFile("large.bin", vecLarge));
    EXPECT_EQ(ReadEdid(0, 256, &s32Errno), vecLarge);
    EXPECT_EQ(ReadEdid(128, 128, &s32Errno), std::vector<UInt8>(vecLarge.begin() + 128, vecLarge.end()));
    EXPECT_EQ(Simctl("vga show"), "vga: plugged, EDID 256 bytes from large.bin, 2 changes\n");

    // Neither a block and a half nor an empty file is a monitor's EDID.
    Simctl("vga plug " + EdidFile("odd.bin", std::vector<UInt8>(192, 0)), 1);
    Simctl("vga plug " + EdidFile("empty.bin", {}), 1);
    Simctl("vga plug /var/tmpfs/missing.bin", 1);
    // Without a file name the command itself is malformed, hence 2 rather than the 1 of the
    // refused files.
    Simctl("vga plug", 2);

    Simctl("vga unplug");
    ReadEdid(0, 128, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO);
    // Two plugs and one unplug make 3, so the four refused commands above left the count alone.
    EXPECT_EQ(Simctl("vga show"), "vga: unplugged, 3 changes\n");
    // The HDMI output's sink is a record of its own.
    EXPECT_EQ(Simctl("hdmi show").rfind("hdmi 0: unplugged, 0 changes\n", 0), 0u);
}

TEST_F(DecoderBoard, Ep91a1kPresenceAndRefusedWrites)
{
    Simctl("board kind decoder");
    EXPECT_EQ(Simctl("ep91a1k show"), "ep91a1k: present, 0 writes to fail\n"
                                      "0x00 HDCP 0x00 (enabled)\n"
                                      "0x01 line-out mute 0x00 (not muted)\n");
    Simctl("ep91a1k absent");
    EXPECT_EQ(Probe(m_s32Fd, 0x59), ENXIO);
    // An absent chip gives ENXIO, while a present chip that refuses a write gives EREMOTEIO below.
    EXPECT_EQ(WriteReg(0x59, 0x00, 0x11), ENXIO);
    Simctl("ep91a1k present");

    Simctl("ep91a1k fail-writes 2");
    // The steps run in order against one countdown: the first two writes use up the refusals and
    // the same two then succeed. The fifth fails with the count already at 0, because register
    // 0x02 is not one the chip accepts.
    const struct {
        UInt8 u8Reg, u8Value;
        int s32Errno;
    } aSteps[] = {
        {0x00, 0x11, EREMOTEIO}, {0x01, 0x33, EREMOTEIO}, {0x00, 0x11, 0}, {0x01, 0x33, 0}, {0x02, 0x00, EREMOTEIO},
    };
    for (const auto& s : aSteps) {
        EXPECT_EQ(Probe(m_s32Fd, 0x59), 0) << "a read does not use up the refusals";
        EXPECT_EQ(WriteReg(0x59, s.u8Reg, s.u8Value), s.s32Errno) << int(s.u8Reg);
    }
    UInt8 u8Value = 0;
    EXPECT_EQ(Probe(m_s32Fd, 0x59, &u8Value), 0);
    // The value written by the third step; the refused first step wrote the same byte, and the
    // probes between the steps did not disturb it.
    EXPECT_EQ(u8Value, 0x11);
    EXPECT_EQ(Simctl("ep91a1k show"), "ep91a1k: present, 0 writes to fail\n"
                                      "0x00 HDCP 0x11 (disabled)\n"
                                      "0x01 line-out mute 0x33 (muted)\n");
    EXPECT_NE(Simctl("chip list").find("ep91a1k"), std::string::npos);
    Simctl("ep91a1k fail-writes -1", 2);
    Simctl("ep91a1k fail-writes x", 2);
    Simctl("ep91a1k bogus", 2);
}
} // namespace
