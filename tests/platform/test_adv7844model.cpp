// The board's two ADV7844 receivers and the front-end FPGA as the driver
// sees them over "/dev/i2c-0", and the signal and chip verbs of simctl.
// Runs in its own appliance host (the bus semaphore, the board file shared
// with simctl).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/kivi2c.h"
#include "mpp/pca9547.h"

#include "adv7844model.h"
#include "adv7844testutil.h"
#include "boardfile.h"
#include "boardtestutil.h"
#include "frontendfpga.h"
#include "i2cbus.h"
#include "mpi_reg.h"
#include "signalinputs.h"
#include "signalscenario.h"

namespace {
const UInt8 MUX = 0xE0;
const UInt8 CHIP1 = 8, CHIP2 = 9;                           // multiplexer control bytes
const UInt8 IO = 0x40, CP = 0x44, HDMI = 0x68, EDID = 0x6C; // 8-bit addresses as the driver programs them

class Adv7844Model : public CAdv7844BusTest
{
protected:
    // A register of the receiver behind i_u8Chip; -1 when the transfer fails.
    int Read(UInt8 i_u8Chip, UInt8 i_u8Dev, UInt8 i_u8Reg)
    {
        UInt8 au8Rec[3] = {i_u8Dev, i_u8Reg, 0};
        return ReadByte2(m_s32Fd, MUX, i_u8Chip, au8Rec, 0) < 0 ? -1 : au8Rec[2];
    }
    bool Write(UInt8 i_u8Chip, UInt8 i_u8Dev, UInt8 i_u8Reg, UInt8 i_u8Value)
    {
        UInt8 au8Rec[3] = {i_u8Dev, i_u8Reg, i_u8Value};
        return WriteByte2(m_s32Fd, MUX, i_u8Chip, au8Rec, 0) >= 0;
    }
    // The sub-map addresses as the driver's chip init sets them.
    void MapAll(UInt8 i_u8Chip)
    {
        const UInt8 au8Io[][2] = {{0xF1, 0x90}, {0xF2, 0x94}, {0xF3, 0x82}, {0xF4, 0x80}, {0xF5, 0x7C}, {0xF8, 0x4C},
                                  {0xF9, 0x64}, {0xFA, 0x6C}, {0xFB, 0x68}, {0xFD, 0x44}, {0xFE, 0x48}};
        for (const auto& r : au8Io)
            ASSERT_TRUE(Write(i_u8Chip, IO, r[0], r[1]));
    }
    int Word(UInt8 i_u8Chip, UInt8 i_u8Reg, UInt8 i_u8Mask)
    {
        return ((Read(i_u8Chip, HDMI, i_u8Reg) & i_u8Mask) << 8) | Read(i_u8Chip, HDMI, i_u8Reg + 1);
    }
    int Simctl(const std::string& i_strArgs, std::string* o_strOut = nullptr)
    {
        return RunSimctl(getenv("KIV_BOARD"), i_strArgs, o_strOut);
    }
};

TEST_F(Adv7844Model, SubMapsAnswerWhereTheIoMapPlacesThem)
{
    // Power-on: only the IO map answers, and only behind its own channel.
    EXPECT_EQ(Read(CHIP1, IO, 0xFB), 0);
    EXPECT_EQ(Read(CHIP1, HDMI, 0x00), -1);
    ASSERT_TRUE(Write(CHIP2, IO, 0xFB, HDMI));
    EXPECT_EQ(Read(CHIP1, HDMI, 0x00), -1);
    ASSERT_TRUE(Write(CHIP2, HDMI, 0x00, 0xF5));
    EXPECT_EQ(m_objChip2.Get(CAdv7844Model::MAP_HDMI, 0x00), 0xF5);
    EXPECT_EQ(m_objChip1.Get(CAdv7844Model::MAP_HDMI, 0x00), 0);
    EXPECT_EQ(m_objChip2.SelectedPosition(), 1);

    // Moved to another address: the old one falls silent.
    ASSERT_TRUE(Write(CHIP2, IO, 0xFB, 0x6A));
    EXPECT_EQ(Read(CHIP2, HDMI, 0x00), -1);
    EXPECT_EQ(Read(CHIP2, 0x6A, 0x00), 0xF5);

    // Without a multiplexer channel nothing of the receivers answers.
    kiv_i2cinfo stInfo = {IO, 0x00, 0, nullptr, 0};
    UInt8 au8Off[2] = {MUX, 0};
    ASSERT_GE(WriteByteShort(m_s32Fd, au8Off), 0);
    EXPECT_LT(kiv_i2c_read_byte(m_s32Fd, &stInfo), 0);
}

TEST_F(Adv7844Model, ResetByRegisterAndByTheSocLine)
{
    MapAll(CHIP1);
    MapAll(CHIP2);
    ASSERT_TRUE(Write(CHIP1, HDMI, 0x9D, 0x02));
    ASSERT_TRUE(Write(CHIP1, EDID, 0x10, 0x5A));
    ASSERT_TRUE(Write(CHIP2, HDMI, 0x9D, 0x03));

    // IO 0xFF := 0x80 resets that chip alone.
    ASSERT_TRUE(Write(CHIP1, IO, 0xFF, 0x80));
    EXPECT_EQ(Read(CHIP1, HDMI, 0x9D), -1);
    EXPECT_EQ(m_objChip1.Get(CAdv7844Model::MAP_EDID, 0x10), 0);
    EXPECT_EQ(Read(CHIP1, IO, 0xFB), 0);
    EXPECT_EQ(Read(CHIP2, HDMI, 0x9D), 0x03);

    // The SoC's reset line low holds both; high again, they answer in power-on state.
    ASSERT_EQ(HI_MPI_SYS_SetReg(CAdv7844Model::RESET_LINE_REG, 0), 0);
    EXPECT_TRUE(m_objChip2.InReset());
    EXPECT_EQ(Read(CHIP1, IO, 0xFB), -1);
    EXPECT_EQ(Read(CHIP2, IO, 0xFB), -1);
    ASSERT_EQ(HI_MPI_SYS_SetReg(CAdv7844Model::RESET_LINE_REG, 1), 0);
    EXPECT_EQ(Read(CHIP2, IO, 0xFB), 0);
    EXPECT_EQ(m_objChip2.Get(CAdv7844Model::MAP_HDMI, 0x9D), 0);
    // Another line of the same GPIO bank leaves the receivers alone.
    ASSERT_EQ(HI_MPI_SYS_SetReg(CAdv7844Model::RESET_LINE_REG + 4, 0), 0);
    EXPECT_FALSE(m_objChip1.InReset());
}

TEST_F(Adv7844Model, SelectedPortReportsTheScenarioTiming)
{
    MapAll(CHIP2);
    ASSERT_EQ(Simctl("signal hdmi6 1920x1080i50 hdcp audio=44100"), 0);
    ASSERT_EQ(Simctl("signal dp 1280x720p60 unlocked"), 0);
    // Per port, whatever is selected: clock and +5 V of hdmi6 (position 1) and dp (position 2).
    EXPECT_EQ(Read(CHIP2, IO, 0x6A) & 0x0F, 0x06);
    EXPECT_EQ(Read(CHIP2, IO, 0x6F), 0x46);
    EXPECT_EQ(Read(CHIP2, HDMI, 0x04) & 0x03, 0); // nothing selected

    ASSERT_TRUE(Write(CHIP2, HDMI, 0x00, 0xF5));
    EXPECT_EQ(Read(CHIP2, HDMI, 0x04) & 0x03, 0x03);
    EXPECT_EQ(Read(CHIP2, HDMI, 0x05) & 0x40, 0x40);
    EXPECT_EQ(Read(CHIP2, HDMI, 0x07) & 0xA0, 0xA0);
    EXPECT_EQ(Word(CHIP2, 0x07, 0x1F), 1920);
    EXPECT_EQ(Word(CHIP2, 0x09, 0x1F) + Word(CHIP2, 0x0B, 0x1F), 1080);
    EXPECT_EQ(Read(CHIP2, HDMI, 0x0B) & 0x20, 0x20);
    EXPECT_EQ(Word(CHIP2, 0x1E, 0x3F), 2640);
    EXPECT_EQ(Word(CHIP2, 0x26, 0x3F) + Word(CHIP2, 0x28, 0x3F), 2 * 1125);
    int s32Blank = Word(CHIP2, 0x20, 0x1F) + Word(CHIP2, 0x22, 0x1F) + Word(CHIP2, 0x24, 0x1F);
    EXPECT_EQ(s32Blank, 2640 - 1920);
    // The receiver's clock reading, as the driver works it out.
    int a = Read(CHIP2, HDMI, 0x51), b = Read(CHIP2, HDMI, 0x52);
    EXPECT_NEAR(a * 2 + ((b >> 6) & 1) + b / 128.0, 74.25, 1.0 / 128);
    EXPECT_EQ(Read(CHIP2, IO, 0x74) & 1, 1);
    EXPECT_EQ(Read(CHIP2, IO, 0x65) & 0x90, 0x80);
    EXPECT_EQ(Read(CHIP2, HDMI, 0x39) & 0x0F, 0); // 44.1 kHz
    EXPECT_EQ(Read(CHIP2, HDMI, 0x3A) & 0x0F, 2);

    // The unlocked port: measured, but neither lock nor audio.
    ASSERT_TRUE(Write(CHIP2, HDMI, 0x00, 0xFA));
    EXPECT_EQ(Read(CHIP2, HDMI, 0x04) & 0x03, 0);
    EXPECT_EQ(Read(CHIP2, HDMI, 0x07), 1280 >> 8);
    EXPECT_EQ(Read(CHIP2, IO, 0x74) & 1, 0);
    EXPECT_EQ(Read(CHIP2, IO, 0x65) & 0x80, 0);

    // A value "simctl input set" put there works as well.
    ASSERT_EQ(Simctl("input set signal.hdbt 1920x1200p60"), 0);
    ASSERT_TRUE(Write(CHIP2, HDMI, 0x00, 0xFF));
    EXPECT_EQ(Word(CHIP2, 0x1E, 0x3F), 2080);
}

TEST_F(Adv7844Model, AudioLatchFollowsTheSelectedPort)
{
    MapAll(CHIP1);
    ASSERT_EQ(Simctl("signal hdmi1 1280x720p60"), 0);
    ASSERT_EQ(Simctl("signal hdmi2 1280x720p60 audio=none"), 0);
    auto Latched = [&] { return (Read(CHIP1, IO, 0x66) & 0x80) != 0; };
    auto Clear = [&] { ASSERT_TRUE(Write(CHIP1, IO, 0x67, 0x80)); };

    EXPECT_FALSE(Latched());
    ASSERT_TRUE(Write(CHIP1, HDMI, 0x00, 0xF5)); // a port without audio
    EXPECT_FALSE(Latched());
    ASSERT_TRUE(Write(CHIP1, HDMI, 0x00, 0xF0)); // to one with audio
    EXPECT_TRUE(Latched());
    Clear();
    EXPECT_FALSE(Latched());
    // Another process changes the rate: seen at the next access.
    ASSERT_EQ(Simctl("signal hdmi1 1280x720p60 audio=96000"), 0);
    EXPECT_TRUE(Latched());
    EXPECT_EQ(Read(CHIP1, HDMI, 0x39) & 0x0F, 10);
    Clear();
    ASSERT_TRUE(Write(CHIP1, HDMI, 0x10, 0x3F));
    EXPECT_TRUE(Latched());
    Clear();
    // Audio going away is no change to report; the clear needs bit 7.
    ASSERT_EQ(Simctl("signal hdmi1 none"), 0);
    EXPECT_FALSE(Latched());
    ASSERT_EQ(Simctl("signal hdmi1 1280x720p60 audio=22050"), 0);
    ASSERT_TRUE(Write(CHIP1, IO, 0x67, 0x7F));
    EXPECT_TRUE(Latched());
    EXPECT_EQ(Read(CHIP1, HDMI, 0x39) & 0x0F, 1); // not indicated
}

TEST_F(Adv7844Model, VgaMeasurementInVgaModeOnly)
{
    MapAll(CHIP1);
    ASSERT_EQ(Simctl("signal vga 1024x768p60 flags=1,0"), 0);
    EXPECT_EQ(Read(CHIP1, CP, 0xB1), 0); // not in VGA mode: stored
    ASSERT_TRUE(Write(CHIP1, IO, 0x01, 0x82));
    int s32B1 = Read(CHIP1, CP, 0xB1);
    EXPECT_EQ(s32B1 & 0xC0, 0x80);
    int s32Block = ((s32B1 & 0x3F) << 8) | Read(CHIP1, CP, 0xB2);
    EXPECT_NEAR(28636360.0 / s32Block * 8, 48363, 20);
    int s32B3 = Read(CHIP1, CP, 0xB3);
    EXPECT_EQ(((s32B3 & 7) << 8) | Read(CHIP1, CP, 0xB4), 806);
    EXPECT_EQ(Read(CHIP1, CP, 0xB5), 0x88);
    int s32Field = ((Read(CHIP1, CP, 0xB8) & 0x1F) << 8) | Read(CHIP1, CP, 0xB9);
    EXPECT_NEAR(28636360.0 / s32Field / 256, 60.0, 0.05);

    ASSERT_EQ(Simctl("signal vga hfreq=60023 lines=800 vfreq=75 unlocked"), 0);
    EXPECT_EQ(Read(CHIP1, CP, 0xB5), 0x00);
    ASSERT_EQ(Simctl("signal vga none"), 0);
    EXPECT_EQ(Read(CHIP1, CP, 0xB1), 0);
    // The second receiver has no analogue input.
    MapAll(CHIP2);
    ASSERT_TRUE(Write(CHIP2, IO, 0x01, 0x82));
    ASSERT_EQ(Simctl("signal vga 1024x768p60"), 0);
    EXPECT_EQ(Read(CHIP2, CP, 0xB1), 0);
}

TEST_F(Adv7844Model, FpgaPowersUpWithTheHotPlugBitsSet)
{
    kiv_i2cinfo stInfo = {0x92, CFrontEndFpga::HPD_REG, 0, nullptr, 0};
    ASSERT_GE(kiv_i2c_read_byte(m_s32Fd, &stInfo), 0);
    EXPECT_EQ(stInfo.data, 0x3C);
    stInfo.data = 0x01;
    ASSERT_GE(kiv_i2c_write_byte(m_s32Fd, &stInfo), 0);
    std::string strOut;
    ASSERT_EQ(Simctl("i2c dump 0 0x49", &strOut), 0);
    EXPECT_NE(strOut.find("00: 00 00 00 00 01 00"), std::string::npos) << strOut;
}

TEST_F(Adv7844Model, SimctlShowsAndDumpsTheChips)
{
    MapAll(CHIP2);
    ASSERT_TRUE(Write(CHIP2, HDMI, 0x00, 0xF5));
    ASSERT_TRUE(Write(CHIP2, HDMI, 0x9D, 0x02));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Write(CHIP2, EDID, UInt8(i), UInt8(0xA0 + i)));
    ASSERT_EQ(Simctl("signal hdmi6 1920x1080p60 hdcp"), 0);

    std::string strOut;
    ASSERT_EQ(Simctl("chip list", &strOut), 0);
    EXPECT_NE(strOut.find("adv7844-2 "), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("maps: io cp map48 afe rep hdmi edid"), std::string::npos) << strOut;

    ASSERT_EQ(Simctl("chip dump adv7844-2.hdmi", &strOut), 0);
    EXPECT_EQ(strOut.substr(0, 52), "00: f5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n");
    EXPECT_NE(strOut.find("\n90: 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00\n"), std::string::npos);
    EXPECT_EQ(std::count(strOut.begin(), strOut.end(), '\n'), 16);
    EXPECT_EQ(Simctl("chip dump adv7844-2.nomap"), 1);

    std::string strFile = std::string(getenv("KIV_BOARD")) + ".edid";
    ASSERT_EQ(Simctl("chip edid adv7844-2 " + strFile), 0);
    std::ifstream objIn(strFile, std::ios::binary);
    std::vector<char> vecEdid((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
    unlink(strFile.c_str());
    ASSERT_EQ(vecEdid.size(), 256u);
    EXPECT_EQ(UInt8(vecEdid[3]), 0xA3);

    ASSERT_EQ(Simctl("signal show", &strOut), 0);
    EXPECT_NE(strOut.find("hdmi6  1920x1080p60 hdcp\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("hdmi1  none\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("adv7844-2 port 1 (hdmi6): clock yes, +5V yes, hdcp yes"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("adv7844-2 selected: port 1 (hdmi6), mode 0x00, video locked, audio 48000 Hz"),
              std::string::npos)
        << strOut;

    ASSERT_EQ(HI_MPI_SYS_SetReg(CAdv7844Model::RESET_LINE_REG, 0), 0);
    ASSERT_EQ(Simctl("signal show", &strOut), 0);
    EXPECT_NE(strOut.find("adv7844-1: held in reset"), std::string::npos) << strOut;
}

// Malformed scenarios are refused and change nothing.
TEST_F(Adv7844Model, SimctlRefusesMalformedScenarios)
{
    ASSERT_EQ(Simctl("signal hdmi1 1280x720p60 audio=32000"), 0);
    for (const char* pszBad :
         {"hdmi1 1920x1080", "hdmi1 1920x1080x60", "hdmi1 audio=48000",
          "hdmi1 1920x1080p60 audio=", "hdmi1 1920x1080p60 hfreq=1000", "hdmi1 1920x1080p60 total=100x100",
          "hdmi1 8000x8000p240", "vga 1024x768p60 hdcp", "vga lines=800 vfreq=75", "vga 1024x768p60 flags=2,0",
          "hdmi7 1920x1080p60", "hdmi1 none extra"}) {
        EXPECT_EQ(Simctl(std::string("signal ") + pszBad), 1) << pszBad;
    }
    std::string strOut;
    ASSERT_EQ(Simctl("input get signal.hdmi1", &strOut), 0);
    EXPECT_EQ(strOut, "1280x720p60 audio=32000\n");
    EXPECT_EQ(Simctl("signal hdmi1"), 2);
}

// What a scenario resolves to: presets and what is given explicitly.
TEST(SignalScenario, ResolvesPresetsAndExplicitValues)
{
    struct T_Case {
        CSignalScenario::E_Kind eKind;
        const char* pszText;
        UInt32 u32TotalWidth, u32TotalLines;
        double dClockMHz;
        UInt32 u32HFreq, u32Lines;
        double dVFreq;
    };
    const CSignalScenario::E_Kind D = CSignalScenario::KIND_DIGITAL, A = CSignalScenario::KIND_ANALOGUE;
    const T_Case aCases[] = {
        {D, "1920x1080p60", 2200, 1125, 148.5, 0, 0, 0},
        {D, "1920x1080i50", 2640, 1125, 74.25, 0, 0, 0},
        {D, "1920x1080p45", 2750, 1125, 2750 * 1125 * 45 / 1e6, 0, 0, 0}, // first progressive row of the size
        {D, "1920x1080p60 total=2080x1111", 2080, 1111, 2080 * 1111 * 60 / 1e6, 0, 0, 0},
        {D, "1280x720p60 clock=70", 1650, 750, 70, 0, 0, 0},
        {D, "1000x500p50", 1250, 525, 1250 * 525 * 50 / 1e6, 0, 0, 0}, // no usual timing of the size
        {A, "1024x768p60", 0, 0, 0, 48363, 806, 60},
        {A, "1360x768p60", 0, 0, 0, 47712, 795, 60.5},
        {A, "1024x768p75", 0, 0, 0, 60450, 806, 75},
        {A, "hfreq=31000 lines=520 vfreq=59.5", 0, 0, 0, 31000, 520, 59.5},
    };
    for (const T_Case& c : aCases) {
        CSignalScenario::T_Signal st;
        std::string strError;
        ASSERT_TRUE(CSignalScenario::Parse(c.eKind, c.pszText, st, strError)) << c.pszText << ": " << strError;
        EXPECT_TRUE(st.bPresent);
        if (c.eKind == D) {
            EXPECT_EQ(st.u32TotalWidth, c.u32TotalWidth) << c.pszText;
            EXPECT_EQ(st.u32TotalLines, c.u32TotalLines) << c.pszText;
            EXPECT_NEAR(st.dClockMHz, c.dClockMHz, 1e-6) << c.pszText;
            EXPECT_EQ(st.u32AudioRate, 48000u);
        } else {
            EXPECT_EQ(st.u32HFreq, c.u32HFreq) << c.pszText;
            EXPECT_EQ(st.u32Lines, c.u32Lines) << c.pszText;
            EXPECT_DOUBLE_EQ(st.dVFreq, c.dVFreq) << c.pszText;
        }
    }
}

} // namespace
