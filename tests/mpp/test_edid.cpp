// EDID parser: refusals, the base block's fields, established and standard
// timings, descriptors and texts, the CEA extension with its data block
// walk, and the hexadecimal loader.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mpp/edid.h"

#include "edidbuilder.h"

namespace {
// The caller owns what ParseEDID returns; the default deleter frees it with delete, and a refused
// EDID is a null pointer.
typedef std::unique_ptr<T_EdidInfo> T_Info;

// A length of 0 stands for the whole vector, so this helper cannot pass a real length of zero.
T_Info Parse(const std::vector<UInt8>& i_vecBytes, UInt32 i_u32Length = 0)
{
    return T_Info(ParseEDID(i_vecBytes.data(), i_u32Length ? i_u32Length : UInt32(i_vecBytes.size())));
}

// A copy with one byte changed after the checksums were made.
std::vector<UInt8> Damaged(std::vector<UInt8> i_vecBytes, UInt32 i_u32Offset, UInt8 i_u8Value)
{
    // The vector came in by value, so the caller's block stays intact and can serve several table
    // rows.
    i_vecBytes[i_u32Offset] = i_u8Value;
    return i_vecBytes;
}

// A copy with one byte changed and the checksum made good again, so that a refusal is due to the
// byte itself and not to the sum.
std::vector<UInt8> Fixed(std::vector<UInt8> i_vecBytes, UInt32 i_u32Offset, UInt8 i_u8Value)
{
    i_vecBytes[i_u32Offset] = i_u8Value;
    // Masking the low seven bits finds the start of the 128-byte block holding the offset: 126
    // gives 0, 128 gives 128. The other block's checksum is left as it was.
    CEdidBuilder::Fix(&i_vecBytes[i_u32Offset & ~127u]);
    return i_vecBytes;
}

// Puts a timing into one comparable string, such as "1920x1080p@60 16:9 Aspect Ratio"; a missing
// text shows as "-".
std::string Timing(const T_EdidTiming& i_st)
{
    return std::to_string(i_st.s32Width) + "x" + std::to_string(i_st.s32Height) + (i_st.bInterlaced ? "i" : "p") + "@" +
           std::to_string(i_st.s32Refresh) + " " + (i_st.pszText ? i_st.pszText : "-");
}
} // namespace

TEST(EdidParser, RefusesWhatIsNoUsableEdid)
{
    std::vector<UInt8> vecBase = CEdidBuilder().Bytes();
    std::vector<UInt8> vecCea = CEdidBuilder().Cea(3, 0, {}).Bytes();
    // The length given decides whether the extension is looked at. With 128 a damaged extension
    // does no harm; with 256 it is checked if byte 126 announces it. In the "not announced" row
    // Fixed repairs the base block alone, so the extension still has a wrong sum and parses only
    // because the count is 0.
    struct {
        const char* pszCase;
        std::vector<UInt8> vecBytes;
        UInt32 u32Length;
        bool bParses;
    } astCases[] = {
        {"sound base block", vecBase, 128, true},
        {"one byte short", vecBase, 127, false},
        {"header byte 0", Fixed(vecBase, 0, 0x01), 128, false},
        {"header byte 7", Fixed(vecBase, 7, 0xFF), 128, false},
        {"base checksum", Damaged(vecBase, 127, UInt8(vecBase[127] + 1)), 128, false},
        {"base data changed", Damaged(vecBase, 40, 0x55), 128, false},
        {"sound CEA extension", vecCea, 256, true},
        {"extension of another tag", Fixed(vecCea, 128, 0x10), 256, false},
        {"extension checksum", Damaged(vecCea, 255, UInt8(vecCea[255] + 1)), 256, false},
        {"damaged extension, only base given", Damaged(vecCea, 200, 0x55), 128, true},
        {"damaged extension not announced", Fixed(Damaged(vecCea, 200, 0x55), 126, 0), 256, true},
        {"damaged base, good extension", Damaged(vecCea, 60, 0x55), 256, false},
    };
    for (auto& c : astCases) {
        T_Info pInfo = Parse(c.vecBytes, c.u32Length);
        EXPECT_EQ(c.bParses, pInfo != nullptr) << c.pszCase;
    }
    EXPECT_EQ(nullptr, ParseEDID(nullptr, 256));
}

// Byte 126 announces one extension in both calls, yet the reported count is 0 when only 128 bytes
// are given, so a caller can trust the count to mean parsed data.
TEST(EdidParser, ExtensionCountOnlyWithTheWholeExtension)
{
    std::vector<UInt8> vecCea = CEdidBuilder().Cea(3, 0x40, {}).Bytes();
    T_Info pShort = Parse(vecCea, 128);
    ASSERT_TRUE(pShort);
    EXPECT_EQ(0, pShort->u8ExtensionCount);
    EXPECT_EQ(0, pShort->s32CEARevision);
    T_Info pLong = Parse(vecCea, 256);
    ASSERT_TRUE(pLong);
    EXPECT_EQ(1, pLong->u8ExtensionCount);
    EXPECT_EQ(3, pLong->s32CEARevision);
    EXPECT_EQ(vecCea[127], pLong->u8Checksum);
    EXPECT_EQ(vecCea[255], pLong->u8ExtensionChecksum);
}

TEST(EdidParser, Identification)
{
    // Years count from 1990, so byte 30 is 2020 and 25 is 2015. Week 0 means no week is given;
    // week 255 turns the year byte into a model year and leaves week and year at -1.
    struct {
        UInt8 u8Week, u8Year;
        SInt32 s32Week, s32Year, s32ModelYear;
    } astDates[] = {
        {10, 30, 10, 2020, -1},
        {0, 25, -1, 2015, -1},
        {255, 30, -1, -1, 2020},
    };
    for (auto& d : astDates) {
        // Product code and serial number are stored low byte first: 0x78, 0x56 reads as 0x5678.
        // The serial's top byte 0x81 sets bit 31, which shows that the value stays unsigned.
        T_Info pInfo = Parse(CEdidBuilder()
                                 .SetManufacturer("DEL")
                                 .Set(10, 0x78)
                                 .Set(11, 0x56)
                                 .Set(12, 0x04)
                                 .Set(13, 0x03)
                                 .Set(14, 0x02)
                                 .Set(15, 0x81)
                                 .Set(16, d.u8Week)
                                 .Set(17, d.u8Year)
                                 .Bytes());
        ASSERT_TRUE(pInfo);
        EXPECT_STREQ("DEL", pInfo->szManufacturer);
        EXPECT_EQ(0x5678u, pInfo->u32ProductCode);
        EXPECT_EQ(0x81020304u, pInfo->u32SerialNumber);
        EXPECT_EQ(d.s32Week, pInfo->s32Week) << int(d.u8Week);
        EXPECT_EQ(d.s32Year, pInfo->s32Year) << int(d.u8Week);
        EXPECT_EQ(d.s32ModelYear, pInfo->s32ModelYear) << int(d.u8Week);
        EXPECT_EQ(1, pInfo->s32Version);
        EXPECT_EQ(3, pInfo->s32Revision);
    }
}

TEST(EdidParser, DigitalInput)
{
    // From revision 4 on, bits 6-4 of the input byte give the depth and bits 3-0 the interface.
    // 0xA5 has 2 there, so 4 + 2 * 2 = 8 bits, with interface 5; 0xF6 has the reserved depth code
    // 7, hence -1. Feature bit 3 adds 4:4:4 and bit 4 adds 4:2:2. Revision 3 leaves all of these
    // at their undefined values.
    struct {
        UInt8 u8Input, u8Revision, u8Features;
        SInt32 s32Depth, s32Interface;
        Bool b444, b422;
    } astCases[] = {
        {0x80, 3, 0x18, -1, 0, 0, 0}, // 1.3: the encoding bits mean colour type, not YCrCb
        {0xA5, 4, 0x08, 8, 5, 1, 0},  {0xB2, 4, 0x10, 10, 2, 0, 1},
        {0xE1, 4, 0x18, 16, 1, 1, 1}, {0xF6, 4, 0x00, -1, 0, 0, 0}, // interface above 5 reads as undefined
        {0x9F, 4, 0x00, 6, 0, 0, 0},
    };
    for (auto& c : astCases) {
        T_Info pInfo = Parse(CEdidBuilder().Set(19, c.u8Revision).Set(20, c.u8Input).Set(24, c.u8Features).Bytes());
        ASSERT_TRUE(pInfo);
        // unInput is a union, so the digital member may be read only when bDigital is set.
        const T_EdidDigitalInput& stIn = pInfo->unInput.stDigital;
        SCOPED_TRACE(testing::Message() << "input 0x" << std::hex << int(c.u8Input));
        EXPECT_TRUE(pInfo->bDigital);
        EXPECT_EQ(c.s32Depth, stIn.s32ColorBitDepth);
        EXPECT_EQ(c.s32Interface, stIn.s32Interface);
        EXPECT_TRUE(stIn.bRGB444);
        EXPECT_EQ(c.b444, stIn.bYCrCb444);
        EXPECT_EQ(c.b422, stIn.bYCrCb422);
    }
    EXPECT_STREQ("HDMI-a is supported", GetDigitalInterfaceString(2));
    // The parser itself turns interface codes above 5 into 0; the text function must still cope
    // with them when called directly.
    EXPECT_STREQ("Reserved", GetDigitalInterfaceString(6));
    EXPECT_STREQ("RGB 4:4:4 & YCrCb 4:4:4 & YCrCb 4:2:2", GetColorEncodingString(3));
}

TEST(EdidParser, AnalogInputAndFeatures)
{
    // 0x55 is 0101 0101: analog, level code 2, set-up on, separate sync off, composite sync on,
    // sync on green off, serrations on. The feature byte becomes 0xF7: the three power states,
    // display code 2 and the three low flags. Gamma byte 255 means that no gamma is given, read as
    // -1.
    T_Info pInfo = Parse(CEdidBuilder().Set(20, 0x55).Set(23, 255).Set(24, 0xE7 | 0x10).Bytes());
    ASSERT_TRUE(pInfo);
    const T_EdidAnalogInput& stIn = pInfo->unInput.stAnalog;
    EXPECT_FALSE(pInfo->bDigital);
    EXPECT_DOUBLE_EQ(1.0, stIn.dVideoLevel); // bits 6-5 = 2
    EXPECT_DOUBLE_EQ(0.4, stIn.dSyncLevel);
    EXPECT_DOUBLE_EQ(1.4, stIn.dTotal);
    EXPECT_TRUE(stIn.bBlankToBlackSetup);
    EXPECT_FALSE(stIn.bSeparateSync);
    EXPECT_TRUE(stIn.bCompositeSync);
    EXPECT_FALSE(stIn.bSyncOnGreen);
    EXPECT_TRUE(stIn.bSerrations);
    EXPECT_EQ(3, stIn.s32DisplayType); // bits 4-3 = 2: non-RGB colour
    EXPECT_DOUBLE_EQ(-1, pInfo->dGamma);
    EXPECT_TRUE(pInfo->bStandby && pInfo->bSuspend && pInfo->bActiveOff);
    EXPECT_TRUE(pInfo->bSRGBDefault && pInfo->bPreferredTimingMode && pInfo->bContinuousFrequency);

    // Covers the other three level codes, 0x00, 0x20 and 0x60. The display type is the code in
    // bits 4-3 plus one, except that code 3, undefined, becomes 0.
    struct {
        UInt8 u8Level, u8Type;
        double dVideo, dSync, dTotal;
        SInt32 s32Type;
    } astLevels[] = {
        {0x00, 0x00, 0.7, 0.3, 1.0, 1}, {0x20, 0x08, 0.714, 0.286, 1.0, 2}, {0x60, 0x18, 0.7, 0.0, 0.7, 0}};
    for (auto& l : astLevels) {
        T_Info p = Parse(CEdidBuilder().Set(20, l.u8Level).Set(24, l.u8Type).Bytes());
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(l.dVideo, p->unInput.stAnalog.dVideoLevel);
        EXPECT_DOUBLE_EQ(l.dSync, p->unInput.stAnalog.dSyncLevel);
        EXPECT_DOUBLE_EQ(l.dTotal, p->unInput.stAnalog.dTotal);
        EXPECT_EQ(l.s32Type, p->unInput.stAnalog.s32DisplayType);
    }
}

TEST(EdidParser, ScreenSizeAspectAndGamma)
{
    // Two nonzero bytes are a size in centimetres, returned in millimetres: 52 gives 520. A single
    // nonzero byte is an aspect ratio instead: 79 alone as the width byte is (79 + 99) / 100 =
    // 1.78, and alone as the height byte it is the portrait form 100 / (79 + 99). Both zero leaves
    // everything at -1.
    struct {
        UInt8 u8H, u8V;
        SInt32 s32W, s32Hgt;
        double dAspect;
    } astCases[] = {
        {52, 29, 520, 290, 0},
        {0, 0, -1, -1, -1},
        {79, 0, -1, -1, 1.78},
        {0, 79, -1, -1, 100.0 / 178},
    };
    for (auto& c : astCases) {
        T_Info pInfo = Parse(CEdidBuilder().Set(21, c.u8H).Set(22, c.u8V).Bytes());
        ASSERT_TRUE(pInfo);
        EXPECT_EQ(c.s32W, pInfo->s32ScreenWidth);
        EXPECT_EQ(c.s32Hgt, pInfo->s32ScreenHeight);
        EXPECT_DOUBLE_EQ(c.dAspect, pInfo->dAspectRatio) << int(c.u8H) << "x" << int(c.u8V);
    }
    T_Info pInfo = Parse(CEdidBuilder().Set(23, 120).Bytes());
    // Gamma is (byte + 100) / 100, so 120 gives 2.2.
    EXPECT_DOUBLE_EQ(2.2, pInfo->dGamma);
}

TEST(EdidParser, Chromaticity)
{
    // A coordinate has ten bits, eight high and two low, as a fraction of 1024; the largest is
    // therefore 1023/1024 and 1.0 cannot occur.
    EXPECT_DOUBLE_EQ(0.0, DecodeChromaticity(0, 0));
    EXPECT_DOUBLE_EQ(1023 / 1024.0, DecodeChromaticity(0xFF, 3));
    EXPECT_DOUBLE_EQ((0xA3 * 4 + 2) / 1024.0, DecodeChromaticity(0xA3, 2));
    // Low bits: red x 1, red y 2, green x 3, green y 0 | blue x 2, blue y 1, white x 0, white y 3.
    CEdidBuilder objB;
    // 0x6C is 01 10 11 00 and 0x93 is 10 01 00 11, two bits per coordinate from the top down. The
    // values differ within each byte, so a wrong shift shows up.
    objB.Set(25, 0x6C).Set(26, 0x93);
    // The high bytes run from 0x10 to 0x80; multiplied by 4 they give the 0x40 * (i + 1) expected
    // below.
    for (UInt32 i = 0; i < 8; ++i)
        objB.Set(27 + i, UInt8(0x10 * (i + 1)));
    T_Info pInfo = Parse(objB.Bytes());
    ASSERT_TRUE(pInfo);
    double adGot[8] = {pInfo->dRedX,  pInfo->dRedY,  pInfo->dGreenX, pInfo->dGreenY,
                       pInfo->dBlueX, pInfo->dBlueY, pInfo->dWhiteX, pInfo->dWhiteY};
    UInt8 au8Low[8] = {1, 2, 3, 0, 2, 1, 0, 3};
    for (UInt32 i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ((0x40 * (i + 1) + au8Low[i]) / 1024.0, adGot[i]) << i;
}

TEST(EdidParser, EstablishedTimingsInBitOrder)
{
    // 0x21 sets bits 5 and 0 of the first byte, 0x08 sets bit 3 of the second. Bits are read from
    // 7 down and the hits are packed without gaps, so the three timings fill entries 0 to 2, and a
    // refresh of 0 ends the list.
    T_Info pInfo = Parse(CEdidBuilder().Set(35, 0x21).Set(36, 0x08).Bytes());
    ASSERT_TRUE(pInfo);
    EXPECT_EQ("640x480p@60 640x480@60Hz (IBM, VGA)", Timing(pInfo->astEstablished[0]));
    EXPECT_EQ("800x600p@60 800x600@60Hz (VESA)", Timing(pInfo->astEstablished[1]));
    EXPECT_EQ("1024x768p@60 1024x768@60Hz (VESA)", Timing(pInfo->astEstablished[2]));
    EXPECT_EQ(0, pInfo->astEstablished[3].s32Refresh);

    // Every bit: 17 entries; the manufacturer bits of byte 37 add nothing.
    pInfo = Parse(CEdidBuilder().Set(35, 0xFF).Set(36, 0xFF).Set(37, 0xFF).Bytes());
    ASSERT_TRUE(pInfo);
    EXPECT_EQ("720x400p@70 720x400@70Hz (IBM, VGA)", Timing(pInfo->astEstablished[0]));
    EXPECT_EQ("1024x768i@87 1024x768@87Hz (IBM - Interlaced)", Timing(pInfo->astEstablished[11]));
    EXPECT_EQ("1152x870p@75 1152x870@75Hz (Apple, Mac II)", Timing(pInfo->astEstablished[16]));
    EXPECT_EQ(0, pInfo->astEstablished[17].s32Refresh);
    // Bits 6-0 of byte 37 alone must leave the list empty.
    pInfo = Parse(CEdidBuilder().Set(37, 0x7F).Bytes());
    EXPECT_EQ(0, pInfo->astEstablished[0].s32Refresh);
}

TEST(EdidParser, StandardTimings)
{
    // Width is (x + 31) * 8 and refresh is the low six bits of y plus 60. The top two bits of y
    // choose the ratio, and the height is divided before it is multiplied: 0x8C gives 171 * 8 =
    // 1368, then 1368 / 16 = 85 and 85 * 9 = 765. In the same way 248 becomes 15 * 10 = 150. A
    // 0x01 in either byte marks the slot unused, whereas x = 0x00 is a valid width of 248.
    struct {
        UInt8 x, y;
        const char* pszTiming; // nullptr: slot unused
    } astCases[] = {
        {0xD1, 0xC0, "1920x1080p@60 16:9 Aspect Ratio"},
        {0x81, 0x80, "1280x1024p@60 5:4 Aspect Ratio"},
        {0x01, 0x01, nullptr},
        {0x01, 0x40, nullptr},
        {0x45, 0x01, nullptr},
        {0xB3, 0x00, "1680x1050p@60 16:10 Aspect Ratio"},
        {0x61, 0x4F, "1024x768p@75 4:3 Aspect Ratio"},
        {0x8C, 0xC0, "1368x765p@60 16:9 Aspect Ratio"},
        {0x00, 0x3F, "248x150p@123 16:10 Aspect Ratio"},
    };
    for (auto& c : astCases) {
        T_Info pInfo = Parse(CEdidBuilder().Standard(3, c.x, c.y).Bytes());
        ASSERT_TRUE(pInfo);
        // A used slot has a nonzero width or refresh; both are tested so that a half-filled slot
        // is not taken for an unused one.
        std::string strGot = pInfo->astStandard[3].s32Width | pInfo->astStandard[3].s32Refresh
                                 ? Timing(pInfo->astStandard[3])
                                 : "unused";
        EXPECT_EQ(c.pszTiming ? c.pszTiming : "unused", strGot);
        // Unused slots keep their position: slot 3 is not moved to the front, and its neighbours
        // stay zero.
        for (UInt32 i = 0; i < 8; ++i)
            EXPECT_EQ(0, i == 3 ? 0 : pInfo->astStandard[i].s32Refresh) << "slot " << i;
    }
}

TEST(EdidParser, DescriptorTexts)
{
    // A text holds up to 13 bytes and ends at the first newline; with 13 characters there is no
    // newline at all. A NUL inside becomes a space, so the string needs its explicit length 6
    // here. Without a newline the padding stays: "LG Display" comes back as 13 characters with
    // three trailing spaces. Tag 0xFD fills none of the three texts.
    struct {
        UInt8 u8Tag;
        std::string strBytes;
        const char* pszName;
        const char* pszSerial;
        const char* pszText;
    } astCases[] = {
        {0xFC, "KIV-HD-1080P\n", "KIV-HD-1080P", "", ""},
        {0xFC, "ABCDEFGHIJKLM", "ABCDEFGHIJKLM", "", ""},
        {0xFC, std::string("AB\0CD\n", 6), "AB CD", "", ""},
        {0xFF, "0123456789\n  ", "", "0123456789", ""},
        {0xFE, "\nrest", "", "", ""},
        {0xFE, "LG Display", "", "", "LG Display   "},
        {0xFD, "ranges", "", "", ""},
    };
    for (auto& c : astCases) {
        T_Info pInfo = Parse(CEdidBuilder().Text(2, c.u8Tag, c.strBytes).Bytes());
        ASSERT_TRUE(pInfo);
        EXPECT_STREQ(c.pszName, pInfo->szProductName);
        EXPECT_STREQ(c.pszSerial, pInfo->szSerialText);
        EXPECT_STREQ(c.pszText, pInfo->szUnspecifiedText);
        // Slot 2 holds a text, and a descriptor with a text must not count as a detailed timing.
        EXPECT_EQ(0, pInfo->s32DetailedCount);
    }
}

TEST(EdidParser, DetailedTimings)
{
    // Slot 0 a detailed timing, slot 1 a name, slots 2-3 detailed timings:
    // the count and order follow the timings only.
    CEdidBuilder objB;
    // The clock is in units of 10 kHz, so 14850 becomes 148500000 Hz.
    objB.Detailed(0, 14850, 1920, 280, 1080, 45)
        .Text(1, 0xFC, "TV\n")
        .Detailed(2, 8550, 1366, 426, 768, 30, 0x1A)
        .Detailed(3, 7425, 1920, 720, 540, 22, 0x9E);
    std::vector<UInt8> vecBytes = objB.Bytes();
    // Slot 3 gets large sync values, borders and stereo bits by hand.
    UInt8* pD = &vecBytes[54 + 3 * 18];
    pD[8] = 0x58;
    pD[9] = 0x2C;
    // Unlike the horizontal values, the low bits of both vertical values share one byte: 2 in the
    // upper nibble is the offset, 5 in the lower one the width.
    pD[10] = 0x25;
    pD[11] = 0xE6; // h offset +768, h width +512, v offset +16, v width +32
    pD[15] = 3;
    pD[16] = 4;
    pD[17] = 0xD9; // interlaced, stereo bits 6-5 = 2 with bit 0: mode 4, digital separate, v- h-
    // The edits above spoiled the base checksum, and ParseEDID would refuse the block without
    // this.
    CEdidBuilder::Fix(&vecBytes[0]);
    T_Info pInfo = Parse(vecBytes);
    ASSERT_TRUE(pInfo);
    ASSERT_EQ(3, pInfo->s32DetailedCount);
    EXPECT_STREQ("TV", pInfo->szProductName);

    // Entries 0, 1 and 2 come from slots 0, 2 and 3, since the name in slot 1 leaves no gap.
    const T_EdidDetailedTiming& a = pInfo->astDetailed[0];
    EXPECT_EQ(148500000, a.s32PixelClock);
    EXPECT_EQ(1920, a.s32HActive);
    EXPECT_EQ(280, a.s32HBlank);
    EXPECT_EQ(1080, a.s32VActive);
    EXPECT_EQ(45, a.s32VBlank);
    EXPECT_EQ(8, a.s32HSyncOffset);
    EXPECT_EQ(16, a.s32HSyncWidth);
    EXPECT_EQ(3, a.s32VSyncOffset);
    EXPECT_EQ(5, a.s32VSyncWidth);
    EXPECT_EQ(521, a.s32HImageSize);
    EXPECT_EQ(293, a.s32VImageSize);
    EXPECT_FALSE(a.bInterlaced);
    EXPECT_EQ(0, a.s32StereoMode);
    // 0x1E: digital separate, v+ h+.
    EXPECT_TRUE(a.bDigitalSync);
    // With digital separate sync, flags 3 and 4 report negative polarity, so false means positive.
    EXPECT_FALSE(a.bSyncFlag1);
    EXPECT_FALSE(a.bSyncFlag2);
    EXPECT_FALSE(a.bSyncFlag3);
    EXPECT_FALSE(a.bSyncFlag4);

    const T_EdidDetailedTiming& b = pInfo->astDetailed[1];
    EXPECT_EQ(1366, b.s32HActive);
    EXPECT_EQ(426, b.s32HBlank);
    // 0x1A: digital separate, v- h+.
    EXPECT_TRUE(b.bSyncFlag3);
    EXPECT_FALSE(b.bSyncFlag4);

    const T_EdidDetailedTiming& c = pInfo->astDetailed[2];
    EXPECT_EQ(720, c.s32HBlank);
    EXPECT_EQ(0x58 + 768, c.s32HSyncOffset);
    EXPECT_EQ(0x2C + 512, c.s32HSyncWidth);
    EXPECT_EQ(2 + 16, c.s32VSyncOffset);
    EXPECT_EQ(5 + 32, c.s32VSyncWidth);
    EXPECT_EQ(3, c.s32HBorder);
    EXPECT_EQ(4, c.s32VBorder);
    EXPECT_TRUE(c.bInterlaced);
    EXPECT_EQ(4, c.s32StereoMode);
    EXPECT_STREQ("2-way interleaved stereo, left image on even lines", GetStereoModeString(c.s32StereoMode));
    EXPECT_TRUE(c.bSyncFlag3); // bit 2 clear: negative vertical sync
    EXPECT_TRUE(c.bSyncFlag4); // bit 1 clear: negative horizontal sync
}

TEST(EdidParser, SyncFlagsAndStereoModes)
{
    // What the four flags mean depends on the sync kind. For analog sync, flag 1 is bipolar, flag
    // 2 serrations and flag 3 sync on green only. For digital composite, flag 1 marks composite
    // and flag 2 serrations; for digital separate, flag 3 is negative vertical sync. Flag 4 is
    // negative horizontal sync and stays 0 in the analog rows. The stereo mode joins bits 6-5 with
    // bit 0: 0x21 gives 3 but 0x20 gives 1, and with bits 6-5 clear bit 0 is ignored, so 0x01
    // gives 0.
    struct {
        UInt8 u8Flags;
        Bool bDigital, b1, b2, b3, b4;
        SInt32 s32Stereo;
    } astCases[] = {
        {0x10, 1, 1, 0, 0, 1, 0}, // digital composite, no serrations
        {0x14, 1, 1, 1, 0, 1, 0}, // digital composite with serrations
        {0x18, 1, 0, 0, 1, 1, 0}, // digital separate, v- h-
        {0x1E, 1, 0, 0, 0, 0, 0}, // digital separate, v+ h+
        {0x0E, 0, 1, 1, 0, 0, 0}, // analog bipolar, serrations, sync on all lines
        {0x00, 0, 0, 0, 1, 0, 0}, // analog, sync on green only
        {0x21, 0, 0, 0, 1, 0, 3}, {0x20, 0, 0, 0, 1, 0, 1}, {0x40, 0, 0, 0, 1, 0, 2}, {0x41, 0, 0, 0, 1, 0, 4},
        {0x60, 0, 0, 0, 1, 0, 5}, {0x61, 0, 0, 0, 1, 0, 6}, {0x01, 0, 0, 0, 1, 0, 0},
    };
    for (auto& c : astCases) {
        T_Info pInfo = Parse(CEdidBuilder().Detailed(0, 14850, 1920, 280, 1080, 45, c.u8Flags).Bytes());
        ASSERT_TRUE(pInfo);
        const T_EdidDetailedTiming& t = pInfo->astDetailed[0];
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int(c.u8Flags));
        EXPECT_EQ(c.bDigital, t.bDigitalSync);
        EXPECT_EQ(c.b1, t.bSyncFlag1);
        EXPECT_EQ(c.b2, t.bSyncFlag2);
        EXPECT_EQ(c.b3, t.bSyncFlag3);
        EXPECT_EQ(c.b4, t.bSyncFlag4);
        EXPECT_EQ(c.s32Stereo, t.s32StereoMode);
    }
    // The text holds an en dash as three UTF-8 bytes, so a comparison needs exactly these bytes
    // and not a hyphen.
    EXPECT_STREQ("Normal Display \xE2\x80\x93 No Stereo.", GetStereoModeString(0));
    EXPECT_STREQ("Side-by-Side interleaved stereo", GetStereoModeString(6));
}

TEST(EdidParser, CeaFlagsByRevision)
{
    struct {
        UInt8 u8Revision;
        Bool bFlags;
    } astCases[] = {{1, 0}, {2, 1}, {3, 1}};
    for (auto& c : astCases) {
        // 0xA3 sets underscan (bit 7) and YCbCr 4:4:4 (bit 5), leaves audio and 4:2:2 clear, and
        // has a native count of 3 in its low four bits. Revision 1 does not define this byte, so
        // all of it must read as zero there.
        T_Info pInfo = Parse(CEdidBuilder().Cea(c.u8Revision, 0xA3, {{0x41, 0x90}}).Bytes());
        ASSERT_TRUE(pInfo);
        EXPECT_EQ(c.u8Revision, pInfo->s32CEARevision);
        EXPECT_EQ(c.bFlags, pInfo->bCEAUnderscan);
        EXPECT_FALSE(pInfo->bCEABasicAudio);
        EXPECT_EQ(c.bFlags, pInfo->bCEAYCbCr444);
        EXPECT_FALSE(pInfo->bCEAYCbCr422);
        EXPECT_EQ(c.bFlags ? 3 : 0, pInfo->s32CEANativeDetailedCount);
        // Data blocks are read from revision 3 on.
        EXPECT_EQ(c.u8Revision >= 3 ? 60 : 0, pInfo->astCEAVideo[0].s32Refresh);
    }
}

TEST(EdidParser, CeaVideoBlocks)
{
    // A block header has the tag in bits 7-5 and the length in bits 4-0: 0x42 is a video block of
    // two bytes, 0x23 an audio block of three. In a video byte bit 7 marks a native mode and the
    // rest is the code: 0x90 is native code 16, 0xC0 native code 64. In the last row the second
    // block replaces entry 0 while entry 1 keeps the first block's mode.
    struct {
        const char* pszCase;
        std::vector<std::vector<UInt8>> vecBlocks;
        std::vector<std::string> vecVideo; // expected entries 0.. ("" = empty)
        std::string strNative;
    } astCases[] = {
        {"native 16 and 4",
         {{0x42, 0x90, 0x04}},
         {"1920x1080p@60 1920x1080p@60Hz - (16:9)", "1280x720p@60 1280x720p@60Hz - (16:9)", ""},
         "1920x1080p@60 1920x1080p@60Hz - (16:9)"},
        {"interlaced native is no native", {{0x41, 0x85}}, {"1920x1080i@60 1920x1080i@60Hz - (16:9)"}, ""},
        {"the highest native rate wins",
         {{0x44, 0x9F, 0x90, 0xC0, 0x84}},
         {"1920x1080p@50 1920x1080p@50Hz - (16:9)", "1920x1080p@60 1920x1080p@60Hz - (16:9)",
          "1920x1080p@100 1920x1080p@100Hz - (16:9)", "1280x720p@60 1280x720p@60Hz - (16:9)"},
         "1920x1080p@100 1920x1080p@100Hz - (16:9)"},
        {"VIC 0 and above 64 keep their slot empty",
         {{0x44, 0x00, 0x41, 0x01, 0x7F}},
         {"", "", "640x480p@60 640x480p@60Hz - (4:3)", ""},
         ""},
        {"audio and other blocks skipped",
         {{0x23, 0x09, 0x07, 0x07}, {0x83, 0x01, 0x00, 0x00}, {0x41, 0x13}},
         {"1280x720p@50 1280x720p@50Hz - (16:9)", ""},
         ""},
        {"a later video block writes from entry 0",
         {{0x42, 0x10, 0x04}, {0x41, 0x11}},
         {"720x576p@50 720x576p@50Hz - (4:3)", "1280x720p@60 1280x720p@60Hz - (16:9)"},
         ""},
    };
    for (auto& c : astCases) {
        T_Info pInfo = Parse(CEdidBuilder().Cea(3, 0, c.vecBlocks).Bytes());
        ASSERT_TRUE(pInfo) << c.pszCase;
        for (size_t i = 0; i < c.vecVideo.size(); ++i) {
            // An entry with refresh 0 is empty and compares as "", which tells a skipped code from
            // a decoded one.
            std::string strGot = pInfo->astCEAVideo[i].s32Refresh ? Timing(pInfo->astCEAVideo[i]) : "";
            EXPECT_EQ(c.vecVideo[i], strGot) << c.pszCase << " entry " << i;
        }
        std::string strNative = pInfo->stCEANative.s32Refresh ? Timing(pInfo->stCEANative) : "";
        EXPECT_EQ(c.strNative, strNative) << c.pszCase;
    }
}

TEST(EdidParser, CeaVideoBlockKeepsThirtyTwoEntries)
{
    // The length field has five bits, so 31 descriptors is the most a block can carry; they fill
    // entries 0-30 and entry 31 stays zero.
    std::vector<UInt8> vecBlock(32, 0x10); // header + 31 descriptors: the longest block
    vecBlock[0] = 0x5F;
    std::vector<UInt8> vecSecond(2, 0x04);
    vecSecond[0] = 0x41;
    T_Info pInfo = Parse(CEdidBuilder().Cea(3, 0, {vecBlock, vecSecond}).Bytes());
    ASSERT_TRUE(pInfo);
    // The second block starts at entry 0 again: its 1280x720 replaces the first 1920x1080 and is
    // not added as a 32nd entry.
    EXPECT_EQ(1280, pInfo->astCEAVideo[0].s32Width);
    for (UInt32 i = 1; i < 31; ++i)
        EXPECT_EQ(1920, pInfo->astCEAVideo[i].s32Width) << i;
    EXPECT_EQ(0, pInfo->astCEAVideo[31].s32Refresh);
}

TEST(EdidParser, CeaDetailedTimingsAndOffsets)
{
    // Revision 3 with d = 4: no data blocks, timings start at offset 4.
    T_Info pInfo = Parse(CEdidBuilder().Cea(3, 0, {}).CeaDetailed(7425, 1280, 370, 720, 30).Bytes());
    ASSERT_TRUE(pInfo);
    EXPECT_EQ(4, pInfo->s32CEADetailedOffset);
    EXPECT_EQ(1280, pInfo->astCEADetailed[0].s32HActive);
    EXPECT_EQ(0, pInfo->astCEADetailed[1].s32PixelClock);

    // Six timings fit from offset 4 up to 112; a seventh would not be read.
    CEdidBuilder objB;
    // 4 + 6 * 18 = 112; a seventh timing would need the bytes up to 129, beyond the end of the
    // 128-byte extension.
    objB.Cea(3, 0, {});
    for (UInt32 i = 0; i < 6; ++i)
        objB.CeaDetailed(7425, 1000 + i, 370, 720, 30);
    pInfo = Parse(objB.Bytes());
    ASSERT_TRUE(pInfo);
    for (UInt32 i = 0; i < 6; ++i)
        EXPECT_EQ(SInt32(1000 + i), pInfo->astCEADetailed[i].s32HActive);

    // A timing that would cover the checksum byte is not read: d = 110 leaves room for none.
    std::vector<UInt8> vecBytes = CEdidBuilder().Cea(3, 0, {}).Bytes();
    // The timing lies at 109 while d first says 110. An 18-byte timing from 110 would end on byte
    // 127, the checksum; from 109 it ends on 126 and fits.
    CEdidBuilder::PutDetailed(&vecBytes[128 + 109], 7425, 1280, 370, 720, 30);
    vecBytes[128 + 2] = 110;
    CEdidBuilder::Fix(&vecBytes[128]);
    pInfo = Parse(vecBytes);
    ASSERT_TRUE(pInfo);
    EXPECT_EQ(0, pInfo->astCEADetailed[0].s32HActive);
    vecBytes[128 + 2] = 109; // ends at 126: read
    CEdidBuilder::Fix(&vecBytes[128]);
    pInfo = Parse(vecBytes);
    ASSERT_TRUE(pInfo);
    EXPECT_EQ(1280, pInfo->astCEADetailed[0].s32HActive);
}

TEST(EdidParser, DataBlockWalkStaysInsideTheCollection)
{
    // A block whose length runs past d stops the walk; the earlier ones count.
    std::vector<UInt8> vecBytes = CEdidBuilder().Cea(3, 0, {{0x41, 0x90}, {0x45, 0x04, 0x04}}).Bytes();
    // Gives d = 9. The first block takes bytes 4-5; the second header, at 6, claims five bytes up
    // to 11, past d.
    vecBytes[128 + 2] = 4 + 2 + 3; // d cuts the second block short
    CEdidBuilder::Fix(&vecBytes[128]);
    T_Info pInfo = Parse(vecBytes);
    ASSERT_TRUE(pInfo);
    // Had the cut block been read, its 1280x720 would have replaced entry 0, as video blocks start
    // there.
    EXPECT_EQ(1920, pInfo->astCEAVideo[0].s32Width);
    EXPECT_EQ(0, pInfo->astCEAVideo[1].s32Width);

    // d past the block: the walk ends at the checksum byte, whatever the
    // headers claim; nothing is read beyond the 128 bytes of the extension.
    std::vector<UInt8> vecExt(128, 0);
    vecExt[0] = 2;
    vecExt[1] = 3;
    // Byte 2 is d, here 255 and so larger than the extension itself; the walk needs a limit of its
    // own.
    vecExt[2] = 0xFF;
    for (UInt32 i = 4; i < 127; i += 2) {
        vecExt[i] = 0x41; // video blocks of one descriptor, back to back
        vecExt[i + 1] = 0x10;
    }
    // Byte 126 is the last one before the checksum, so a header here has no room for any payload.
    vecExt[126] = 0x5F; // last header claims 31 bytes beyond the end
    CEdidBuilder::Fix(&vecExt[0]);
    // Byte 126 of the base block must announce the extension, or the parser would not look at it
    // at all.
    std::vector<UInt8> vecAll = CEdidBuilder().Set(126, 1).Bytes();
    vecAll.insert(vecAll.end(), vecExt.begin(), vecExt.end());
    // Exactly 256 bytes in a heap block of their own, so a read past it is caught under ASan.
    std::unique_ptr<UInt8[]> pExact(new UInt8[256]);
    std::copy(vecAll.begin(), vecAll.end(), pExact.get());
    pInfo.reset(ParseEDID(pExact.get(), 256));
    ASSERT_TRUE(pInfo);
    EXPECT_EQ(1920, pInfo->astCEAVideo[0].s32Width);
    EXPECT_EQ(0, pInfo->astCEADetailed[0].s32PixelClock); // offset 255 leaves no room
}

TEST(EdidParser, LoadFromHexText)
{
    // The loader writes into this global, which keeps its content between calls; the 0xEE filling
    // makes untouched bytes visible.
    memset(g_aEDID, 0xEE, sizeof(g_aEDID));
    // Blanks, newlines and tabs separate the numbers, a 0x prefix is optional and a single digit
    // is enough.
    LoadEDIDFromHexText("00 ff 0xFF\n1a\t7");
    EXPECT_EQ(0x00, g_aEDID[0]);
    EXPECT_EQ(0xFF, g_aEDID[1]);
    EXPECT_EQ(0xFF, g_aEDID[2]);
    EXPECT_EQ(0x1A, g_aEDID[3]);
    EXPECT_EQ(0x07, g_aEDID[4]);
    EXPECT_EQ(0xEE, g_aEDID[5]); // not written

    memset(g_aEDID, 0xEE, sizeof(g_aEDID));
    // 100 is hexadecimal, so 256, one more than a byte holds.
    LoadEDIDFromHexText("12 100 34");
    EXPECT_EQ(0x12, g_aEDID[0]);
    EXPECT_EQ(0x00, g_aEDID[1]); // too big: stored as 0, then stop
    EXPECT_EQ(0xEE, g_aEDID[2]);

    memset(g_aEDID, 0xEE, sizeof(g_aEDID));
    // Text that is no number ends the loading without storing anything, unlike the number that is
    // too big.
    LoadEDIDFromHexText("ab cd zz 01");
    EXPECT_EQ(0xCD, g_aEDID[1]);
    EXPECT_EQ(0xEE, g_aEDID[2]);

    // 129 numbers: the 129th goes nowhere.
    std::string strText;
    for (UInt32 i = 0; i < 129; ++i)
        strText += "5a ";
    memset(g_aEDID, 0, sizeof(g_aEDID));
    LoadEDIDFromHexText(strText.c_str());
    EXPECT_EQ(0x5A, g_aEDID[0]);
    EXPECT_EQ(0x5A, g_aEDID[127]);

    // A whole base block written by the builder and read back as text.
    std::vector<UInt8> vecBytes = CEdidBuilder().Detailed(0, 14850, 1920, 280, 1080, 45).Bytes();
    strText.clear();
    for (UInt8 u8 : vecBytes) {
        // Room for two digits, the separating space and the terminator.
        char szHex[4];
        snprintf(szHex, sizeof(szHex), "%02x ", u8);
        strText += szHex;
    }
    LoadEDIDFromHexText(strText.c_str());
    EXPECT_EQ(0, memcmp(vecBytes.data(), g_aEDID, 128));
    // Parsing the loaded bytes shows that the text form keeps the header and checksum intact as
    // well as the timing.
    T_Info pInfo(ParseEDID(g_aEDID, sizeof(g_aEDID)));
    ASSERT_TRUE(pInfo);
    EXPECT_EQ(1920, pInfo->astDetailed[0].s32HActive);
}
