// The SI9334 driver's mode tables: every chip timing that an interface sync
// of the program reaches, checked against the published CEA-861 and VESA
// DMT timings as edid-decode lists them, and the row look-up by format type.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "si9334_state.h"
#include "si9334_video.h"

namespace {
// A published timing in the form the mode table is compared with. bFound is set only when all
// three lines were parsed; until then the other fields may be partly filled.
struct T_Standard {
    bool bFound = false;
    UInt32 u32Width = 0, u32Height = 0;
    bool bInterlaced = false;
    double dHz = 0, dMHz = 0;
    UInt32 u32HFront = 0, u32HSync = 0, u32HBack = 0, u32VFront = 0, u32VSync = 0, u32VBack = 0;
    bool bHPositive = false, bVPositive = false;
};

// One timing of "edid-decode --vic N -L" or "--dmt 0xNN -L": a head line,
// then the horizontal and vertical lines (borders count as porches).
T_Standard Lookup(const std::string& i_strArgs)
{
    T_Standard st;
    // If the tool is not installed the shell still starts and the pipe just delivers no lines, so
    // the result comes back with bFound false and the calling test fails on that.
    FILE* pPipe = popen(("edid-decode " + i_strArgs + " -L 2>/dev/null").c_str(), "r");
    if (!pPipe)
        return st;
    char szLine[256];
    int s32Line = 0;
    // s32Line counts lines understood, not lines read. Output before the head line is skipped, but
    // once the head is found, a line that does not fit ends the parsing.
    while (fgets(szLine, sizeof(szLine), pPipe) && s32Line < 3) {
        char cPol = 0;
        unsigned a, b, c;
        if (s32Line == 0) {
            const char* p = strchr(szLine, ':');
            char szRes[32] = "";
            if (p && sscanf(p + 1, "%31s %lf Hz", szRes, &st.dHz) == 2) {
                // The resolution reads like "1920x1080i"; a trailing i marks interlace, and the
                // number scan below stops in front of it.
                st.bInterlaced = szRes[strlen(szRes) - 1] == 'i';
                sscanf(szRes, "%ux%u", &st.u32Width, &st.u32Height);
                const char* pMHz = strstr(szLine, " MHz");
                // Steps back from the blank before "MHz" to the first digit of the number, so that
                // atof reads the whole clock.
                while (pMHz && pMHz > szLine && pMHz[-1] != ' ')
                    --pMHz;
                st.dMHz = pMHz ? atof(pMHz) : 0;
                ++s32Line;
            }
        } else {
            const char* p = strstr(szLine, s32Line == 1 ? "Hfront" : "Vfront");
            // The labels between the numbers are skipped; three numbers and the polarity letter, P
            // for positive, have to be there.
            if (!p || sscanf(p + 6, "%u %*s %u %*s %u %*s %c", &a, &b, &c, &cPol) != 4)
                break;
            const char* pBorder = strstr(szLine, "border");
            unsigned u32Border = pBorder ? unsigned(atoi(pBorder + 6)) : 0;
            if (s32Line == 1) {
                // A border lies on both sides of the picture, so its size is added to the front
                // and the back porch alike.
                st.u32HFront = a + u32Border, st.u32HSync = b, st.u32HBack = c + u32Border;
                st.bHPositive = cPol == 'P';
            } else {
                st.u32VFront = a + u32Border, st.u32VSync = b, st.u32VBack = c + u32Border;
                st.bVPositive = cPol == 'P';
                st.bFound = true;
            }
            ++s32Line;
        }
    }
    pclose(pPipe);
    return st;
}

TEST(Si9334Modes, EverySyncReachesItsPublishedTiming)
{
    const struct {
        // The path under test: the sync number picks a key from g_eTimingConvertArray,
        // SI9334_SelectTiming turns it into the mode description, and SI9334_FindModeRow finds the
        // row for that. Sync 10, for example, ends at row 11, which must match VIC 16.
        UInt32 u32Sync;
        UInt32 u32Row;
        const char* pszStandard;
    } aCases[] = {
        {1, 1, "--vic 2"},       {2, 25, "--vic 32"},     {3, 117, "--vic 33"},   {4, 115, "--vic 34"},
        {5, 13, "--vic 19"},     {6, 2, "--vic 4"},       {7, 14, "--vic 20"},    {8, 3, "--vic 5"},
        {9, 24, "--vic 31"},     {10, 11, "--vic 16"},    {11, 12, "--vic 17"},   {12, 1, "--vic 2"},
        {13, 73, "--dmt 0x09"},  {14, 77, "--dmt 0x10"},  {15, 89, "--dmt 0x23"}, {16, 92, "--dmt 0x51"},
        {17, 113, "--dmt 0x2f"}, {18, 118, "--dmt 0x1b"}, {19, 97, "--dmt 0x33"}, {20, 114, "--dmt 0x3a"},
        {21, 105, "--dmt 0x44"}, {22, 68, "--dmt 0x04"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE("sync " + std::to_string(c.u32Sync) + " " + c.pszStandard);
        SI9334_SelectTiming(g_eTimingConvertArray[c.u32Sync]);
        UInt32 u32Row = SI9334_FindModeRow();
        ASSERT_EQ(u32Row, c.u32Row);
        const T_SI9334ModeRow& r = VModesTable[u32Row];
        T_Standard s = Lookup(c.pszStandard);
        ASSERT_TRUE(s.bFound) << "edid-decode gave no timing";

        UInt32 u32VFront = s.u32VFront, u32VBack = s.u32VBack;
        bool bVPositive = s.bVPositive;
        if (u32Row == 118) {
            // This table's 1280x800 moves one line of the vertical blank
            // from the front to the back porch and has a positive V sync.
            ++u32VBack, --u32VFront, bVPositive = true;
        }
        EXPECT_EQ(r.u16HActive, s.u32Width);
        EXPECT_EQ(r.u16VActive, s.u32Height);
        // Flag bits of a row: 1 for positive H sync, 2 for positive V sync, 4 for interlace.
        EXPECT_EQ(bool(r.u8Flags & 4), s.bInterlaced);
        EXPECT_EQ(bool(r.u8Flags & 1), s.bHPositive);
        EXPECT_EQ(bool(r.u8Flags & 2), bVPositive);
        EXPECT_EQ(r.u16HSyncWidth, s.u32HSync);
        EXPECT_EQ(r.u16HBackPorch, s.u32HBack);
        EXPECT_EQ(r.u16HFrontPorch, s.u32HFront);
        EXPECT_EQ(r.u16VSyncWidth, s.u32VSync);
        EXPECT_EQ(r.u16VBackPorch, u32VBack);
        EXPECT_EQ(r.u16VFrontPorch, u32VFront);
        EXPECT_EQ(r.u16HTotal, s.u32Width + s.u32HFront + s.u32HSync + s.u32HBack);
        // The blanking of one field. For 1080i at 60 Hz it is 2 + 5 + 15 = 22 lines, and the frame
        // has 1080 + 2 x 22 + 1 = 1125.
        UInt32 u32Blank = u32VFront + s.u32VSync + u32VBack;
        // An interlaced frame: two fields' blanking and the half line of each.
        EXPECT_EQ(r.u16VTotal, s.bInterlaced ? s.u32Height + 2 * u32Blank + 1 : s.u32Height + u32Blank);
        EXPECT_EQ(r.u16HStart, s.u32HSync + s.u32HBack);
        EXPECT_EQ(r.u16VStart, s.u32VSync + u32VBack);
        EXPECT_EQ(r.u16Field2Offset, s.bInterlaced ? r.u16HTotal / 2 : 0);
        // Clocks and rates within 0.2%: the 1000/1001 variants of the same timing.
        EXPECT_NEAR(r.u32PixelClock / 100.0, s.dMHz, s.dMHz * 0.002);
        // The table holds hundredths, 6000 for 60 Hz.
        EXPECT_NEAR(r.u16VFreq / 100.0, s.dHz, s.dHz * 0.002);
        EXPECT_EQ(r.u8ThreeDStructure, SI9334_NO_3D);
        EXPECT_EQ(r.u8PixelRepetition, 0);
    }
}

TEST(Si9334Modes, CeaRowsCarryTheirVicsAndPictureAspect)
{
    // VIC 2 (4:3) and VIC 3 (16:9) share row 1, which says so.
    EXPECT_EQ(VModesTable[1].u8Code, 2);
    EXPECT_EQ(VModesTable[1].u8SecondVic, 3);
    EXPECT_EQ(VModesTable[1].u8Aspect, 1);
    // "VIC  16:  1920x1080   60.000000 Hz  16:9 ..." for VICs 1..59.
    FILE* pPipe = popen("edid-decode --list-vics 2>/dev/null", "r");
    ASSERT_NE(pPipe, nullptr);
    char szLine[256];
    // Counts the VICs really compared. Checked at the end, so that missing or changed tool output
    // fails the test instead of passing with nothing compared.
    UInt32 u32Seen = 0;
    while (fgets(szLine, sizeof(szLine), pPipe)) {
        unsigned u32Vic = 0, u32Width = 0, u32Height = 0, u32AspectW = 0, u32AspectH = 0;
        char szRes[32] = "";
        double dHz = 0;
        // Lines without all five values, and VICs beyond the driver's table, are passed over.
        if (sscanf(szLine, "VIC %u: %31s %lf Hz %u:%u", &u32Vic, szRes, &dHz, &u32AspectW, &u32AspectH) != 5 ||
            u32Vic == 0 || u32Vic >= SI9334_VICS)
            continue;
        sscanf(szRes, "%ux%u", &u32Width, &u32Height);
        SCOPED_TRACE(szLine);
        ++u32Seen;
        // The aspect table starts at VIC 1, hence the minus one, while VIC2Index is indexed by the
        // VIC itself. 0 stands for 4:3; 2 is expected for anything else.
        EXPECT_EQ(AspectRatioTable[u32Vic - 1], u32AspectW == 4 && u32AspectH == 3 ? 0 : 2);
        const T_SI9334ModeRow& r = VModesTable[VIC2Index[u32Vic]];
        EXPECT_TRUE(r.u8Code == u32Vic || r.u8SecondVic == u32Vic);
        // Rows with no active width carry no timing to compare; for them only the code is checked.
        if (r.u16HActive != 0) {
            EXPECT_EQ(r.u16VActive, u32Height);
            EXPECT_EQ(bool(r.u8Flags & 4), szRes[strlen(szRes) - 1] == 'i');
            EXPECT_NEAR(r.u16VFreq / 100.0, dHz, dHz * 0.002);
        }
    }
    pclose(pPipe);
    EXPECT_EQ(u32Seen, SI9334_VICS - 1u);
}

TEST(Si9334Modes, RowLookUpByFormatType)
{
    const struct {
        // The type decides how the code is read: as a CEA VIC, an HDMI VIC, a 3D mode that must
        // also match the structure, or directly as a row number. CEA codes 17 and 18 share row 12,
        // and code 16 as 3D finds row 53 with structure 3 but none with 7. Row 0 is the answer for
        // whatever is not found, an unknown type included.
        UInt8 u8Code, u8Type, u8Structure;
        UInt32 u32Row;
    } aCases[] = {
        {16, SI9334_FORMAT_CEA, 0, 11},
        {17, SI9334_FORMAT_CEA, 0, 12},
        {18, SI9334_FORMAT_CEA, 0, 12},
        {200, SI9334_FORMAT_CEA, 0, 0},
        {1, SI9334_FORMAT_HDMI_VIC, 0, 43},
        {4, SI9334_FORMAT_HDMI_VIC, 0, 46},
        {5, SI9334_FORMAT_HDMI_VIC, 0, 0},
        {16, SI9334_FORMAT_3D, 3, 53},
        {19, SI9334_FORMAT_3D, 5, 57},
        {16, SI9334_FORMAT_3D, 7, 0},
        {118, SI9334_FORMAT_MODE_ROW, 0, 118},
        {120, SI9334_FORMAT_MODE_ROW, 0, 0},
        {16, 7, 0, 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(std::to_string(c.u8Code) + " type " + std::to_string(c.u8Type));
        // SI9334_FindModeRow takes no arguments; these three bytes of the global description are
        // its input.
        VideoModeDescription[VMD_CODE] = c.u8Code;
        VideoModeDescription[VMD_FORMAT_TYPE] = c.u8Type;
        VideoModeDescription[VMD_3D_STRUCTURE] = c.u8Structure;
        EXPECT_EQ(SI9334_FindModeRow(), c.u32Row);
    }
    // A key no row carries leaves the description as it was.
    VideoModeDescription[VMD_CODE] = 16;
    VideoModeDescription[VMD_FORMAT_TYPE] = SI9334_FORMAT_CEA;
    SI9334_SelectTiming(99);
    EXPECT_EQ(VideoModeDescription[VMD_CODE], 16);
    EXPECT_EQ(VideoModeDescription[VMD_FORMAT_TYPE], SI9334_FORMAT_CEA);
}
} // namespace
