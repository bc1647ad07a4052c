// ConvertTiming: every standard code the detectors' inputs report, as the
// picture the capture gets ("WxH", i or p, frame rate), and the audio rules.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"

#include "extdrv_adv7441/adv7441.h"

#include "encoder/input_detector.h"

namespace {
// The video part as text: "720x480i60", or "none" for the empty record.
std::string Picture(const C7441Info& i_st)
{
    // All four fields must be blank to count as "none". A half-filled record falls through and is
    // printed, so it cannot pass for an empty one.
    if (i_st.enPicSize == MPP_PIC_BUTT && i_st.enScanMode == VI_SCAN_AUTO && i_st.u32FrameRate == 0 &&
        !i_st.bVideoValid)
        return "none";
    // Zeroed first, so the text never shows leftover stack contents should no size be filled in.
    SIZE_S stSize = {};
    GetPicSize(i_st.enNorm, i_st.enPicSize, &stSize);
    char sz[64];
    // 1920 by 1080, interlaced, 50 prints as "1920x1080i50". An unknown scan mode gives '?' and an
    // invalid picture the suffix, so both make the comparison fail with readable text.
    snprintf(sz, sizeof(sz), "%ux%u%c%u%s", stSize.u32Width, stSize.u32Height,
             i_st.enScanMode == VI_SCAN_INTERLACED    ? 'i'
             : i_st.enScanMode == VI_SCAN_PROGRESSIVE ? 'p'
                                                      : '?',
             i_st.u32FrameRate, i_st.bVideoValid ? "" : " (not valid)");
    return sz;
}

class ConvertTiming : public ::testing::Test
{
protected:
    // The device type is a global that ConvertTiming depends on, so it is set for each test and
    // put back afterwards; the Audio rows overwrite it.
    void SetUp() override { g_eTXDeviceType = TX_DEVICE_CORVEL; }
    void TearDown() override { g_eTXDeviceType = TX_DEVICE_NONE; }
};

// Converts one code per row into a fresh record. The input type picks the meaning of the code:
// 0x100 is 720x480i60 on YPbPr but 720x480p60 on HDMI, and 0xC00 is 1024x768p60 on DVI but no
// picture on HDMI. Codes must therefore not be merged into one table.
TEST_F(ConvertTiming, VideoOfEveryCode)
{
    enum {
        YPBPR = ADV7441_INPUT_YPBPR,
        HDMI = ADV7441_INPUT_HDMI,
        CVBS = ADV7441_INPUT_CVBS,
        VGA = ADV7441_INPUT_VGA,
        DVI = ADV7441_INPUT_DVI
    };
    // Norm: HDMI and CVBS tell PAL (0) by the 576 lines, 3 without a
    // picture; the others always say NTSC (1).
    struct T_Row {
        UInt32 u32Type;
        // Several codes may share a picture, such as HDMI 0x800 and 0x801 or VGA 0x1003 and
        // 0x1004. Values next to the known ones, such as VGA 0x1013 after 0x1012, pin where the
        // tables end.
        UInt32 u32Std;
        const char* pszPicture;
        // DVI 0x300 gives 1 where HDMI 0x300 gives 0, although both are 720x576p50.
        int s32Norm;
    } const aRows[] = {
        {YPBPR, 0x100, "720x480i60", 1},
        {YPBPR, 0x110, "720x480p60", 1},
        {YPBPR, 0x130, "720x576i50", 1},
        {YPBPR, 0x140, "720x576p50", 1},
        {YPBPR, 0x170, "1280x720p50", 1},
        {YPBPR, 0x180, "1280x720p60", 1},
        {YPBPR, 0x190, "1920x1080i50", 1},
        {YPBPR, 0x1A0, "1920x1080i60", 1},
        {YPBPR, 0x1B0, "1920x1080p50", 1},
        {YPBPR, 0x1C0, "1920x1080p60", 1},
        {YPBPR, 0, "none", 1},
        {YPBPR, 0xFFFFFFFF, "none", 1},

        {HDMI, 0x100, "720x480p60", 1},
        {HDMI, 0x200, "720x480i60", 1},
        {HDMI, 0x300, "720x576p50", 0},
        {HDMI, 0x400, "720x576i50", 0},
        {HDMI, 0x500, "1280x720p30", 1},
        {HDMI, 0x501, "1280x720p50", 1},
        {HDMI, 0x502, "1280x720p60", 1},
        {HDMI, 0x600, "1920x1080i50", 1},
        {HDMI, 0x601, "1920x1080i60", 1},
        {HDMI, 0x700, "1920x1080p24", 1},
        {HDMI, 0x701, "1920x1080p25", 1},
        {HDMI, 0x702, "1920x1080p30", 1},
        {HDMI, 0x703, "1920x1080p50", 1},
        {HDMI, 0x704, "1920x1080p60", 1},
        {HDMI, 0x800, "1920x1200p60", 1},
        {HDMI, 0x801, "1920x1200p60", 1},
        {HDMI, 0x900, "640x480p60", 1},
        {HDMI, 0xA00, "800x600p60", 1},
        {HDMI, 0xB00, "1024x768p60", 1},
        {HDMI, 0xD00, "1280x800p60", 1},
        {HDMI, 0xE00, "1280x1024p60", 1},
        {HDMI, 0xF00, "1360x768p60", 1},
        {HDMI, 0x1000, "1364x768p60", 1},
        {HDMI, 0x1100, "1400x1048p60", 1},
        {HDMI, 0x1200, "1440x900p60", 1},
        {HDMI, 0x1300, "1600x1200p60", 1},
        {HDMI, 0x1400, "1680x1048p60", 1},
        {HDMI, 0xC00, "none", 3},
        {HDMI, 0x1500, "none", 3},
        {HDMI, 0xFFFFFFFF, "none", 3},

        {DVI, 0x100, "720x480p60", 1},
        {DVI, 0x200, "720x480i60", 1},
        {DVI, 0x300, "720x576p50", 1},
        {DVI, 0x400, "720x576i50", 1},
        {DVI, 0x500, "1280x720p30", 1},
        {DVI, 0x501, "1280x720p50", 1},
        {DVI, 0x502, "1280x720p60", 1},
        {DVI, 0x600, "1920x1080i50", 1},
        {DVI, 0x601, "1920x1080i60", 1},
        {DVI, 0x700, "1920x1080p24", 1},
        {DVI, 0x701, "1920x1080p25", 1},
        {DVI, 0x702, "1920x1080p30", 1},
        {DVI, 0x703, "1920x1080p50", 1},
        {DVI, 0x704, "1920x1080p60", 1},
        {DVI, 0x800, "1920x1200p60", 1},
        {DVI, 0x801, "1920x1200p60", 1},
        {DVI, 0x900, "640x480p60", 1},
        {DVI, 0xA00, "800x600p60", 1},
        {DVI, 0xC00, "1024x768p60", 1},
        {DVI, 0xD00, "1440x900p60", 1},
        {DVI, 0xE00, "1400x1048p60", 1},
        {DVI, 0x1100, "1280x800p60", 1},
        {DVI, 0x1200, "1280x1024p60", 1},
        {DVI, 0x1300, "1360x768p60", 1},
        {DVI, 0x1400, "1364x768p60", 1},
        {DVI, 0x1500, "1680x1048p60", 1},
        {DVI, 0x1700, "1600x1200p60", 1},
        {DVI, 0x1800, "1920x1080p60", 1},
        {DVI, 0x1000, "none", 1},
        {DVI, 0xB00, "none", 1},

        {CVBS, 0x200, "720x480i60", 1},
        {CVBS, 0x400, "720x576i50", 0},
        {CVBS, 0x300, "none", 3},

        {VGA, 0x1000, "640x480p60", 1},
        {VGA, 0x1001, "800x600p60", 1},
        {VGA, 0x1002, "1024x768p60", 1},
        {VGA, 0x1003, "1280x720p60", 1},
        {VGA, 0x1004, "1280x720p60", 1},
        {VGA, 0x1005, "1280x768p60", 1},
        {VGA, 0x1006, "1280x800p60", 1},
        {VGA, 0x1007, "1280x800p60", 1},
        {VGA, 0x1008, "1280x1024p60", 1},
        {VGA, 0x1009, "1360x768p60", 1},
        {VGA, 0x100A, "1364x768p60", 1},
        {VGA, 0x100B, "1364x768p60", 1},
        {VGA, 0x100C, "1400x1048p60", 1},
        {VGA, 0x100D, "1440x900p60", 1},
        {VGA, 0x100E, "1600x1200p60", 1},
        {VGA, 0x100F, "1680x1048p60", 1},
        {VGA, 0x1010, "1920x1080p60", 1},
        {VGA, 0x1011, "1920x1080p60", 1},
        {VGA, 0x1012, "1920x1200p60", 1},
        {VGA, 0, "none", 1},
        {VGA, 0x1013, "none", 1},

        {ADV7441_INPUT_HDBT, 0x704, "none", 3},
    };
    for (const T_Row& r : aRows) {
        SCOPED_TRACE(testing::Message() << "type " << r.u32Type << " code 0x" << std::hex << r.u32Std);
        // Declared inside the loop, so a row that yields "none" cannot inherit the picture of the
        // row before.
        C7441Info stInfo;
        // The change flags are the caller's.
        stInfo.bVideoChanged = 1;
        stInfo.bAudioChanged = 1;
        // Rate and bits are 0 here, which makes the audio unusable; the pictures must come out all
        // the same.
        CInputDetector::ConvertTiming(0, r.u32Type, r.u32Std, 2, 0, 0, &stInfo);
        EXPECT_EQ(Picture(stInfo), r.pszPicture);
        EXPECT_EQ(int(stInfo.enNorm), r.s32Norm);
        // Both flags were set to 1 above and must survive, also for codes without a picture.
        EXPECT_EQ(stInfo.bVideoChanged, 1);
        EXPECT_EQ(stInfo.bAudioChanged, 1);
    }
}

// Audio counts as valid only on HDMI with a rate of 32000, 44100 or 48000, and device types 4 and
// 5 turn down 44100 and 32000 here. The other inputs give no valid audio whatever rate is passed
// in.
TEST_F(ConvertTiming, Audio)
{
    struct T_Row {
        UInt32 u32DeviceType;
        UInt32 u32Type;
        UInt32 u32Rate;
        UInt32 u32Bits;
        // 48001 stands for no usable rate: 96000, 88200 and 0 all become it, and it comes with
        // bValid false in each row.
        UInt32 u32ExpectedRate;
        // On HDMI 16 bits gives 1, while 24 and 0 give 3. The width is set apart from the rate, so
        // 96000 with 16 bits still gives 1; the other inputs give 3 even for 16.
        int s32BitWidth;
        bool bValid;
    } const aRows[] = {
        {8, ADV7441_INPUT_HDMI, 48000, 16, 48000, 1, true},   {8, ADV7441_INPUT_HDMI, 44100, 16, 44100, 1, true},
        {10, ADV7441_INPUT_HDMI, 32000, 16, 32000, 1, true},  {8, ADV7441_INPUT_HDMI, 96000, 16, 48001, 1, false},
        {7, ADV7441_INPUT_HDMI, 88200, 16, 48001, 1, false},  {11, ADV7441_INPUT_HDMI, 0, 16, 48001, 1, false},
        {0, ADV7441_INPUT_HDMI, 44100, 16, 44100, 1, true},   {7, ADV7441_INPUT_HDMI, 48000, 24, 48000, 3, true},
        {8, ADV7441_INPUT_HDMI, 48000, 0, 48000, 3, true},    {3, ADV7441_INPUT_HDMI, 48000, 16, 48000, 1, true},
        {4, ADV7441_INPUT_HDMI, 44100, 16, 48001, 1, false},  {5, ADV7441_INPUT_HDMI, 32000, 16, 48001, 1, false},
        {8, ADV7441_INPUT_DVI, 48000, 16, 48001, 3, false},   {8, ADV7441_INPUT_VGA, 48000, 16, 48001, 3, false},
        {8, ADV7441_INPUT_YPBPR, 48000, 16, 48001, 3, false}, {8, ADV7441_INPUT_CVBS, 44100, 16, 48001, 3, false},
    };
    for (const T_Row& r : aRows) {
        SCOPED_TRACE(testing::Message() << "device type " << r.u32DeviceType << ", input type " << r.u32Type << ", "
                                        << r.u32Rate << " Hz, " << r.u32Bits << " bits");
        g_eTXDeviceType = r.u32DeviceType;
        // On HDMI 0x704 is a picture and 0xC00 is none. Expecting the same audio for both shows
        // that it does not depend on the video.
        for (UInt32 u32Std : {0x704u, 0xC00u}) {
            C7441Info stInfo;
            CInputDetector::ConvertTiming(0, r.u32Type, u32Std, 0, r.u32Rate, r.u32Bits, &stInfo);
            EXPECT_EQ(stInfo.u32SampleRate, r.u32ExpectedRate);
            EXPECT_EQ(int(stInfo.enBitWidth), r.s32BitWidth);
            EXPECT_EQ(stInfo.bAudioValid, r.bValid ? 1 : 0);
        }
    }
    // An unusable rate leaves the picture as it is.
    C7441Info stInfo;
    // Runs with device type 8, left in the global by the last row above.
    CInputDetector::ConvertTiming(0, ADV7441_INPUT_HDMI, 0x704, 0, 96000, 16, &stInfo);
    EXPECT_EQ(Picture(stInfo), "1920x1080p60");
}

// Needs no fixture, because the constructor's defaults are checked without calling ConvertTiming.
TEST(C7441Info, FreshRecord)
{
    C7441Info stInfo;
    // Looks at the record as plain 32-bit words, so the check depends on the order and size of its
    // members. Reordering them, or adding one among the first seven words, breaks it even if the
    // defaults stay the same.
    const UInt32* pu32Words = reinterpret_cast<const UInt32*>(&stInfo);
    // The fourth word is 48001, the same value ConvertTiming leaves for unusable audio, so a new
    // record already reads as having no rate. Comparing vectors prints all seven words on a
    // mismatch.
    EXPECT_EQ(std::vector<UInt32>(pu32Words, pu32Words + 7), (std::vector<UInt32>{33, 3, 2, 48001, 1, 0, 0}));
}
} // namespace
