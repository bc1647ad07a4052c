// The SI9334 driver's output programming against the transmitter model of
// an IP decoder host: the controller's request, then the video, InfoFrame
// and audio routines for the sink, checked on the chip's registers, its
// InfoFrame slots and the bus journal; "simctl si9334 show" decodes the
// result from outside.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boardfile.h"
#include "boardtestutil.h"
#include "i2cbus.h"
#include "sandboxbustest.h"
#include "si9334_state.h"
#include "si9334_video.h"
#include "si9334model.h"

namespace {
// Bytes become two upper-case digits with a space before each one but the first, so {0x0C, 0x10}
// gives "0C 10" and an empty vector gives an empty string. The four characters of the buffer are
// just enough for a space, two digits and the terminator.
std::string Hex(const std::vector<UInt8>& i_vec)
{
    std::string str;
    char szByte[4];
    for (size_t i = 0; i < i_vec.size(); ++i) {
        snprintf(szByte, sizeof(szByte), "%s%02X", i ? " " : "", i_vec[i]);
        str += szByte;
    }
    return str;
}

// The chip model is a single instance and the driver keeps its request in globals, so both outlive
// a test object. SetUp therefore rewrites the mode description, the sink data and the enable flag,
// and a test changes them from that start.
class Si9334Output : public CSandboxBusTest
{
protected:
    void SetUp() override
    {
        CSandboxBusTest::SetUp();
        // The driver's start: 1080p 60, 16:9, RGB; an HDMI sink.
        memset(VideoModeDescription, 0, sizeof(VideoModeDescription));
        VideoModeDescription[VMD_CODE] = 16;
        VideoModeDescription[VMD_ASPECT] = 2;
        VideoModeDescription[VMD_RESERVED] = 2;
        memset(EDID_Data, 0, sizeof(EDID_Data));
        EDID_Data[EDID_DATA_HDMI_SINK] = 1;
        // Cleared so that a 1 seen later must come from a call of SI9334_SetOutputMode.
        SI9334_Output_Enable = 0;
    }
    // What the driver's output enable programs for an HDMI sink.
    void ProgramOutput()
    {
        SI9334_SetupVideo(1);
        // Entries 1 to 51 are cleared before the code and the colour space are put in, so nothing
        // of an earlier frame is left among them; entry 0 is kept.
        memset(g_CommData + 1, 0, 51);
        g_CommData[2] = VideoModeDescription[VMD_CODE];
        UInt8 u8Space = VideoModeDescription[VMD_OUTPUT_SPACE];
        // Spaces 1 and 2 (YCbCr 4:4:4 and 4:2:2) pass through, and another value is sent as 0,
        // which is RGB.
        g_CommData[5] = u8Space == 1 || u8Space == 2 ? u8Space : 0;
        SI9334_SendAVIInfoFrame();
        SI9334_SendVendorInfoFrame();
        SI9334_SetupAudio();
    }
    // Gives a run of consecutive registers as text, so that one comparison covers a block and a
    // mismatch prints the whole of it: Tpi(0x08, 3) reads 0x08, 0x09 and 0x0A.
    std::string Tpi(UInt8 i_u8First, UInt32 i_u32Count)
    {
        std::vector<UInt8> vec;
        for (UInt32 i = 0; i < i_u32Count; ++i)
            vec.push_back(m_objChip.Tpi(UInt8(i_u8First + i)));
        return Hex(vec);
    }
    // The journal's writes (and read-modify-writes) of the TPI registers.
    std::vector<std::string> TpiTransfers() { return m_objBus.Journal().EntriesStartingWith("0x39 "); }

    CSi9334Model& m_objChip = CSi9334Model::Instance();
};

TEST_F(Si9334Output, Programs1080p60ForAnHdmiSink)
{
    // After the first argument come the HDCP flag, the sync number and the colour space code. Sync
    // 10 is the 1080P_60 row of the table in the next test.
    SI9334_SetOutputMode(nullptr, 0, 10, 0);
    // The request itself writes only the audio type.
    EXPECT_EQ(TpiTransfers(), (std::vector<std::string>{"0x39 W 24 02", "0x39 W 25 25"}));
    EXPECT_EQ(SI9334_Output_Enable.load(), 1);
    m_objBus.Journal().Clear();

    SI9334_SetupVideo(1);
    SI9334_SendAVIInfoFrame();
    SI9334_SendVendorInfoFrame();
    // Emptied once more so that the first entry compared below is the audio routine's own first
    // write.
    m_objBus.Journal().Clear();
    SI9334_SetupAudio();
    std::vector<std::string> vecAudio = TpiTransfers();
    // A fatal check, because begin() + 12 below would run past the end of a shorter journal.
    ASSERT_GE(vecAudio.size(), 12u);
    // The comparison fixes the order as well as the values: 0x26 is written with 0x80 before the
    // other audio registers. The entry with the bar is one read-modify-write, which reads back
    // that 0x80. What follows the twelfth entry is covered by the slot checks further down.
    EXPECT_EQ(std::vector<std::string>(vecAudio.begin(), vecAudio.begin() + 12),
              (std::vector<std::string>{"0x39 W 26 80", "0x39 W 25 0b", "0x39 W 26 | 0x39 R 1 = 80", "0x39 W 26 80",
                                        "0x39 W 1f 80", "0x39 W 21 00", "0x39 W 22 00", "0x39 W 23 00", "0x39 W 24 02",
                                        "0x39 W 25 02", "0x39 W 20 90", "0x39 W 27 01"}));

    // Values are pairs with the low byte first: 0x39F3 is 14835 (148.35 MHz), 0x1770 is 6000
    // (60.00 Hz), 0x0898 is 2200 pixels a line and 0x0465 is 1125 lines.
    EXPECT_EQ(Tpi(0x00, 8), "F3 39 70 17 98 08 65 04");
    EXPECT_EQ(Tpi(0x08, 3), "60 02 10");
    // Start 0xC0 = 192 and 0x29 = 41, active 0x0780 = 1920 by 0x0438 = 1080, then the same totals
    // as in the timing block. The 0x40 shares its byte with the upper bits of the horizontal
    // start.
    EXPECT_EQ(Tpi(0x62, 12), "C0 40 29 00 80 07 38 04 98 08 65 04");
    // The first byte is the checksum. The AVI header 82 02 0D adds up to 0x91, which leaves 0x6F
    // to reach 0x100; less 0x10, 0x28 and the code 0x10 that is 0x27.
    EXPECT_EQ(Tpi(0x0C, 14), "27 10 28 00 10 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x01, 0x01) << "HDMI mode";
    UInt8 u8Select = 0;
    // Header 84 01 0A, checksum, then ten payload bytes make the 14 compared. 0x84 + 0x01 + 0x0A +
    // 0x01 is 0x90, so the checksum is 0x70, the value g_audio_Checksum must hold too.
    std::vector<UInt8> vecSlot = m_objChip.Slot(2, &u8Select);
    EXPECT_EQ(Hex(std::vector<UInt8>(vecSlot.begin(), vecSlot.begin() + 14)),
              "84 01 0A 70 01 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(u8Select, 0xC2);
    EXPECT_EQ(g_audio_Checksum, 0x70);
    EXPECT_EQ(m_objChip.Slot(6, &u8Select), std::vector<UInt8>(31, 0x00));
    EXPECT_EQ(u8Select, 0xC6);

    std::string strShow;
    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "si9334 show", &strShow), 0);
    // The decoded text must agree with the registers read above, such as start 192, 41 from the DE
    // block. TMDS is still off here: the routines called so far set the HDMI mode without
    // switching the output on.
    for (const char* pszPart :
         {"si9334: running", "pixel clock 148.35 MHz, vertical frequency 60.00 Hz, totals 2200 x 1125",
          "active 1920 x 1080, start 192, 41", "output format 0x10: RGB 8-bit", "(VIC 16, 16:9)",
          "audio InfoFrame (slot 2, select 0xc2): 84 01 0a 70 01", "TMDS off, HDMI"})
        EXPECT_NE(strShow.find(pszPart), std::string::npos) << pszPart << " in\n" << strShow;
}

TEST_F(Si9334Output, GoldenRegistersOfEveryInterfaceSync)
{
    // Timing 0x00..0x07, DE generator 0x62..0x6D and AVI InfoFrame 0x0C..0x19.
    const struct {
        // The number handed to SI9334_SetOutputMode. Rows 1 and 12 expect the same registers,
        // since NTSC goes out with the 480p timing.
        UInt32 u32Sync;
        const char* pszName;
        const char* pszTiming;
        // An interlaced row has the active lines of one field but the total of the whole frame: 1C
        // 02 is 540 while 65 04 is 1125. A start above 255 spills into the second byte, as in
        // 720P_50, where 04 41 means 0x104 = 260.
        const char* pszDe;
        // The checksum wraps modulo 256: for 1080P_25 it is 0x6F - (0x10 + 0x28 + 0x75) = -0x3E,
        // stored as C2. The fifth byte is the row's code.
        const char* pszAvi;
    } aCases[] = {
        {1, "NTSC", "8C 0A 70 17 5A 03 0D 02", "7A 70 24 00 D0 02 E0 01 5A 03 0D 02",
         "34 10 28 00 03 00 00 00 00 00 00 00 00 00"},
        {2, "1080P_24", "01 1D 60 09 BE 0A 65 04", "C0 40 29 00 80 07 38 04 BE 0A 65 04",
         "17 10 28 00 20 00 00 00 00 00 00 00 00 00"},
        {3, "1080P_25", "01 1D C4 09 50 0A 65 04", "C0 40 29 00 80 07 38 04 50 0A 65 04",
         "C2 10 28 00 75 00 00 00 00 00 00 00 00 00"},
        {4, "1080P_30", "01 1D B8 0B 98 08 65 04", "C0 40 29 00 80 07 38 04 98 08 65 04",
         "C4 10 28 00 73 00 00 00 00 00 00 00 00 00"},
        {5, "720P_50", "01 1D 88 13 BC 07 EE 02", "04 41 19 00 00 05 D0 02 BC 07 EE 02",
         "24 10 28 00 13 00 00 00 00 00 00 00 00 00"},
        {6, "720P_60", "01 1D 70 17 72 06 EE 02", "04 41 19 00 00 05 D0 02 72 06 EE 02",
         "33 10 28 00 04 00 00 00 00 00 00 00 00 00"},
        {7, "1080I_50", "01 1D 88 13 50 0A 65 04", "C0 40 14 00 80 07 1C 02 50 0A 65 04",
         "23 10 28 00 14 00 00 00 00 00 00 00 00 00"},
        {8, "1080I_60", "01 1D 70 17 98 08 65 04", "C0 40 14 00 80 07 1C 02 98 08 65 04",
         "32 10 28 00 05 00 00 00 00 00 00 00 00 00"},
        {9, "1080P_50", "02 3A 88 13 50 0A 65 04", "C0 40 29 00 80 07 38 04 50 0A 65 04",
         "18 10 28 00 1F 00 00 00 00 00 00 00 00 00"},
        {10, "1080P_60", "F3 39 70 17 98 08 65 04", "C0 40 29 00 80 07 38 04 98 08 65 04",
         "27 10 28 00 10 00 00 00 00 00 00 00 00 00"},
        {11, "576P_50", "8C 0A 88 13 60 03 71 02", "84 70 2C 00 D0 02 40 02 60 03 71 02",
         "26 10 28 00 11 00 00 00 00 00 00 00 00 00"},
        {12, "480P_60", "8C 0A 70 17 5A 03 0D 02", "7A 70 24 00 D0 02 E0 01 5A 03 0D 02",
         "34 10 28 00 03 00 00 00 00 00 00 00 00 00"},
        {13, "800X600_60", "A0 0F 90 17 20 04 74 02", "D8 40 1B 00 20 03 58 02 20 04 74 02",
         "EE 10 28 00 49 00 00 00 00 00 00 00 00 00"},
        {14, "1024X768_60", "64 19 70 17 40 05 26 03", "28 71 23 00 00 04 00 03 40 05 26 03",
         "EA 10 28 00 4D 00 00 00 00 00 00 00 00 00"},
        {15, "1280X1024_60", "30 2A 72 17 98 06 2A 04", "68 41 29 00 00 05 00 04 98 06 2A 04",
         "DE 10 28 00 59 00 00 00 00 00 00 00 00 00"},
        {16, "1366X768_60", "66 21 5B 17 00 07 1E 03", "64 41 1B 00 56 05 00 03 00 07 1E 03",
         "DB 10 28 00 5C 00 00 00 00 00 00 00 00 00"},
        {17, "1440X900_60", "9A 29 65 17 70 07 A6 03", "80 51 1F 00 A0 05 84 03 70 07 A6 03",
         "C6 10 28 00 71 00 00 00 00 00 00 00 00 00"},
        {18, "1280X800_60", "BC 1B 67 17 A0 05 37 03", "70 40 15 00 00 05 20 03 A0 05 37 03",
         "C1 10 28 00 76 00 00 00 00 00 00 00 00 00"},
        {19, "1600X1200_60", "48 3F 70 17 70 08 E2 04", "F0 41 31 00 40 06 B0 04 70 08 E2 04",
         "D6 10 28 00 61 00 00 00 00 00 00 00 00 00"},
        {20, "1680X1050_60", "21 39 6B 17 C0 08 41 04", "C8 51 24 00 90 06 1A 04 C0 08 41 04",
         "C5 10 28 00 72 00 00 00 00 00 00 00 00 00"},
        {21, "1920X1200_60", "28 3C 6B 17 20 08 D3 04", "70 60 20 00 80 07 B0 04 20 08 D3 04",
         "CE 10 28 00 69 00 00 00 00 00 00 00 00 00"},
        {22, "640X480_60", "D5 09 6A 17 20 03 0D 02", "90 70 23 00 80 02 E0 01 20 03 0D 02",
         "F3 10 28 00 44 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Run again for each row so that the mode left by the row before can't pass for this one's
        // result.
        SetUp();
        SI9334_SetOutputMode(nullptr, 0, c.u32Sync, 0);
        ProgramOutput();
        EXPECT_EQ(Tpi(0x00, 8), c.pszTiming);
        EXPECT_EQ(Tpi(0x62, 12), c.pszDe);
        EXPECT_EQ(Tpi(0x0C, 14), c.pszAvi);
        EXPECT_EQ(Tpi(0x08, 3), "60 02 10");
        // A CEA format has an empty vendor slot; the PC formats carry the
        // HDMI vendor frame's header with no payload (type 3 << 5).
        UInt8 u8Select = 0;
        std::vector<UInt8> vecVendor(31, 0x00);
        // The checksum 0x0F closes the sum: 81 + 01 + 00 + 0F + 03 + 0C + 00 + 60 is 0x100.
        if (VideoModeDescription[VMD_FORMAT_TYPE] != SI9334_FORMAT_CEA)
            memcpy(vecVendor.data(), "\x81\x01\x00\x0F\x03\x0C\x00\x60", 8);
        EXPECT_EQ(m_objChip.Slot(6, &u8Select), vecVendor);
        EXPECT_EQ(u8Select, 0xC6);
    }
}

TEST_F(Si9334Output, ColourSpaceCodeThreeGoesOutAsYCbCr444)
{
    SI9334_SetOutputMode(nullptr, 0, 10, 3);
    EXPECT_EQ(VideoModeDescription[VMD_OUTPUT_SPACE], 1);
    ProgramOutput();
    // Register 0x0A is 0x10 with the colour space in its low bits, hence 0x11 here and 0x12 for
    // 4:2:2.
    EXPECT_EQ(m_objChip.Tpi(0x0A), 0x11);
    // PB1 0x50; checksum 0x6F - (0x50 + 0x28 + 0x10).
    EXPECT_EQ(Tpi(0x0C, 5), "E7 50 28 00 10");
    // Code 2 is 4:2:2, code 1 RGB again, code 0 leaves it.
    SI9334_SetOutputMode(nullptr, 0, 10, 2);
    ProgramOutput();
    EXPECT_EQ(m_objChip.Tpi(0x0A), 0x12);
    // The first payload byte is now 0x30, so the checksum is 0x6F - (0x30 + 0x28 + 0x10) = 0x07.
    EXPECT_EQ(Tpi(0x0C, 2), "07 30");
    // This has to follow the 4:2:2 request: with the space at 2, a code 0 that changed it would
    // show, which it would not from the start value 0.
    SI9334_SetOutputMode(nullptr, 0, 10, 0);
    EXPECT_EQ(VideoModeDescription[VMD_OUTPUT_SPACE], 2);
    SI9334_SetOutputMode(nullptr, 0, 10, 1);
    EXPECT_EQ(VideoModeDescription[VMD_OUTPUT_SPACE], 0);
}

TEST_F(Si9334Output, SyncsWithoutAChipTimingKeepItButTakeTheRestOfTheRequest)
{
    // A valid request first, so that there is a timing to keep: 1280x800, whose code is 118
    // (0x76).
    SI9334_SetOutputMode(nullptr, 0, 18, 0);
    ProgramOutput();
    for (UInt32 u32Sync : {0u, 23u}) {
        SCOPED_TRACE(u32Sync);
        m_objBus.Journal().Clear();
        SI9334_Output_Enable = 0;
        // The HDCP flag is 1 with sync 0 and 0 with sync 23, which shows it being written both
        // ways although the sync is not taken.
        SI9334_SetOutputMode(nullptr, u32Sync == 0 ? 1 : 0, u32Sync, 3);
        EXPECT_EQ(VideoModeDescription[VMD_CODE], 118);
        EXPECT_EQ(VideoModeDescription[VMD_FORMAT_TYPE], SI9334_FORMAT_MODE_ROW);
        EXPECT_EQ(VideoModeDescription[VMD_HDCP], u32Sync == 0 ? 1 : 0);
        EXPECT_EQ(VideoModeDescription[VMD_OUTPUT_SPACE], 1);
        EXPECT_EQ(TpiTransfers(), (std::vector<std::string>{"0x39 W 24 02", "0x39 W 25 25"}));
        EXPECT_EQ(SI9334_Output_Enable.load(), 1);
        ProgramOutput();
        // Still the 1280X800_60 row of the table, while register 0x0A has taken the new colour
        // space.
        EXPECT_EQ(Tpi(0x00, 8), "BC 1B 67 17 A0 05 37 03");
        EXPECT_EQ(m_objChip.Tpi(0x0A), 0x11);
    }
}

TEST_F(Si9334Output, FormatRegistersSetTheSinkMode)
{
    // Bit 6 is not the output mode's and stays; bits 2, 5 and 7 go with it.
    const struct {
        // 0xE4 is bits 7, 6, 5 and 2. With an HDMI sink bit 6 stays and bit 0 is set, giving 0x41;
        // the second row loses bit 0 as well and ends at 0x40.
        UInt8 u8Hdmi, u8Before, u8After;
    } aCases[] = {{1, 0xE4, 0x41}, {0, 0xE5, 0x40}, {0, 0x01, 0x00}};
    for (const auto& c : aCases) {
        EDID_Data[EDID_DATA_HDMI_SINK] = c.u8Hdmi;
        m_objChip.SetTpi(0x1A, c.u8Before);
        // A nonzero start value, so that the 0x00 expected below must have been written by the
        // call.
        m_objChip.SetTpi(0x19, 0x55);
        SI9334_SetFormatRegisters(0x02, 0x10);
        EXPECT_EQ(m_objChip.Tpi(0x1A), c.u8After) << int(c.u8Before);
        EXPECT_EQ(Tpi(0x09, 2), "02 10");
        EXPECT_EQ(m_objChip.Tpi(0x19), 0x00);
    }
}

TEST_F(Si9334Output, DeGeneratorLeftAloneForA3dRowOrWhileTheSyncGeneratorRuns)
{
    // A marker the generator's setup would overwrite. The return value can't tell a skipped setup
    // from a done one, as both the first and the last call return 0.
    m_objChip.SetTpi(0x62, 0xAA);
    m_objChip.SetTpi(0x60, 0x80);
    EXPECT_EQ(SI9334_SetupDEGenerator(), 0);
    EXPECT_EQ(m_objChip.Tpi(0x62), 0xAA);
    m_objChip.SetTpi(0x60, 0x00);
    VideoModeDescription[VMD_FORMAT_TYPE] = SI9334_FORMAT_3D;
    VideoModeDescription[VMD_3D_STRUCTURE] = 0;
    EXPECT_EQ(SI9334_SetupDEGenerator(), 16);
    EXPECT_EQ(m_objChip.Tpi(0x62), 0xAA);
    VideoModeDescription[VMD_FORMAT_TYPE] = SI9334_FORMAT_CEA;
    EXPECT_EQ(SI9334_SetupDEGenerator(), 0);
    // With the sync generator off and a CEA mode the marker gives way to 0xC0, the low byte of the
    // start 192. This shows that the two conditions above were what held the write back.
    EXPECT_EQ(m_objChip.Tpi(0x62), 0xC0);
}

TEST_F(Si9334Output, VendorInfoFrameOfAnHdmiVicAndOf3d)
{
    const struct {
        UInt8 u8Type, u8Code, u8Structure, u8Extra;
        const char* pszHead;
    } aCases[] = {
        // 0x81 01 len sum, IEEE 03 0C 00, type << 5, then VIC or 3D structure (and extra data).
        {SI9334_FORMAT_HDMI_VIC, 1, 0, 0, "81 01 00 4E 03 0C 00 20 01 00"},
        {SI9334_FORMAT_3D, 16, 8, 1, "81 01 06 99 03 0C 00 40 80 10"},
        {SI9334_FORMAT_3D, 16, 0, 0, "81 01 05 2A 03 0C 00 40 00 00"},
    };
    // The slot is not reset between rows, so the last row also shows that the shorter 3D frame
    // leaves nothing of the 80 10 written before it. In that earlier row structure 8 and extra
    // data 1 sit in the upper halves of their bytes, and the length grows from 5 to 6.
    for (const auto& c : aCases) {
        VideoModeDescription[VMD_FORMAT_TYPE] = c.u8Type;
        VideoModeDescription[VMD_CODE] = c.u8Code;
        VideoModeDescription[VMD_3D_STRUCTURE] = c.u8Structure;
        VideoModeDescription[VMD_3D_EXTRA] = c.u8Extra;
        SI9334_SendVendorInfoFrame();
        std::vector<UInt8> vecSlot = m_objChip.Slot(6);
        EXPECT_EQ(Hex(std::vector<UInt8>(vecSlot.begin(), vecSlot.begin() + 10)), c.pszHead);
        // The sum runs over the whole slot, so a stale byte behind the frame would upset it too.
        UInt8 u8Sum = 0;
        for (UInt8 u8Byte : vecSlot)
            u8Sum = UInt8(u8Sum + u8Byte);
        EXPECT_EQ(u8Sum, 0) << "the bytes with the checksum add up to 0";
    }
}
} // namespace
