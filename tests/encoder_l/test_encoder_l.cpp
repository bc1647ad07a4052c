// The lite encoder controller's computations, in-process on a sandboxed
// host of the lite encoder's board: the input switch with its register
// sequence, the "source_select" names, the write-back of the running
// source and the rate-control set-up read back from the encoder objects.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

#include "encoder/input_detector.h"

#include "encoder_l.h"
#include "logcapture.h"
#include "registerspace.h"
#include "statusfiletest.h"

namespace {

// The low address bits choose which data bits an access touches: bit n sits at offset 4 << n, so
// bit 1 is at 0x08 and bit 2 at 0x10, the two addresses made to fail below. 0x3FC covers the eight
// bits at once, which lets one preset set the whole switch.
const UInt32 SWITCH_ALL_BITS = 0x201B03FC; // GPIO6 data, every bit
// Appears in the expected messages as "err:77", since the encoder logs it in hex without a prefix.
const UInt32 FAIL_CODE = 0x77;

// Keeps the order of the log even when several addresses are asked for, so a caller can check how
// the writes to two registers interleave. Repeated writes are kept too, which makes the size a
// count of writes.
std::vector<CRegisterSpace::T_Write> WritesTo(const std::vector<CRegisterSpace::T_Write>& i_vecAll,
                                              std::initializer_list<UInt32> i_lstAddr)
{
    std::vector<CRegisterSpace::T_Write> vecOut;
    for (const auto& stWrite : i_vecAll) {
        for (UInt32 u32Addr : i_lstAddr) {
            if (stWrite.u32Addr == u32Addr)
                vecOut.push_back(stWrite);
        }
    }
    return vecOut;
}

// A file that cannot be opened gives an empty text, not an error.
std::string ReadFile(const char* i_pszPath)
{
    std::ifstream objIn(i_pszPath);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return objText.str();
}

// The register space is one object for the whole process, so faults and presets would leak from
// one test into the next; the fixture clears them on both sides. The encoder is a member and
// therefore new for each test.
class EncoderL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_objSpace.Faults().Clear();
        m_objSpace.Unpreset(SWITCH_ALL_BITS);
        // Comes last, so the test starts from an empty log whatever the two lines above did.
        m_objSpace.ClearWrites();
    }
    void TearDown() override
    {
        // Runs also when a test was left early by a failed ASSERT, so its faults do not reach the
        // next test.
        m_objSpace.Faults().Clear();
        m_objSpace.Unpreset(SWITCH_ALL_BITS);
    }
    // The mask 0x7 presets the three switch bits alone; the other lines of the port are not
    // forced.
    void SetSwitch(UInt32 i_u32Position) { ASSERT_EQ(m_objSpace.Preset(SWITCH_ALL_BITS, i_u32Position, 0x7), 0); }

    CRegisterSpace& m_objSpace = CRegisterSpace::Instance();
    CEncoder_l m_objEncoder{0};
};

} // namespace

// Models 8, 10 and 11: every switch position, the audio-source line, and
// the GPIO2 pulse read from the time-stamped register log.
TEST_F(EncoderL, SwitchPositionsOfTheThreeBitModels)
{
    // Indexed by switch position. Positions 5 to 7 have no input of their own and fall back to
    // DVID1, the same source as position 0; the logged message tells the two apart.
    const SInt32 aExpect[8] = {LITE_SRC_DVID1, LITE_SRC_HDMI1, LITE_SRC_VGA1,  LITE_SRC_YPBPR1,
                               LITE_SRC_CVBS1, LITE_SRC_DVID1, LITE_SRC_DVID1, LITE_SRC_DVID1};
    for (UInt32 u32Model : {LITE_MODEL_CORVEL, LITE_MODEL_MERION, LITE_MODEL_MERISK}) {
        for (UInt32 u32Pos = 0; u32Pos < 8; ++u32Pos) {
            SCOPED_TRACE("model " + std::to_string(u32Model) + " position " + std::to_string(u32Pos));
            SetSwitch(u32Pos);
            // Emptied after the switch is set, so the counts below cover GetInputSrc alone.
            m_objSpace.ClearWrites();
            CLogCapture objLog;
            // Reset for each position: positions 5, 6 and 7 expect the same source, and a value
            // left by the one before would otherwise pass as a result.
            m_objEncoder.m_s32InputSrc = -1;
            m_objEncoder.GetInputSrc(u32Model);
            EXPECT_EQ(m_objEncoder.m_s32InputSrc, aExpect[u32Pos]);
            char szReg[40];
            // The bits are logged masked but not shifted: position 6 reads "reg:4:2:0", not
            // "1:1:0".
            snprintf(szReg, sizeof(szReg), "GetReg: reg:%x:%x:%x", u32Pos & 4, u32Pos & 2, u32Pos & 1);
            EXPECT_TRUE(objLog.Contains(szReg));
            EXPECT_EQ(objLog.Count("GetInputSrc err, set default dvid"), u32Pos >= 5 ? 1u : 0u);

            const auto vecAll = m_objSpace.Writes();
            // The audio line is written once per switch read, low for HDMI1 and high for the other
            // sources, so position 1 is the one that expects 0.
            const auto vecAudio = WritesTo(vecAll, {LITE_REG_GPIO1_0});
            ASSERT_EQ(vecAudio.size(), 1u);
            EXPECT_EQ(vecAudio[0].u32Value, aExpect[u32Pos] == LITE_SRC_HDMI1 ? 0u : 1u);
            // Both lines go low first and then high again in the same order. A high line is
            // written as its own bit, 2 for bit 1 and 4 for bit 2, not as 1.
            const auto vecPulse = WritesTo(vecAll, {LITE_REG_GPIO2_1, LITE_REG_GPIO2_2});
            ASSERT_EQ(vecPulse.size(), 4u);
            const UInt32 aValues[4] = {0, 0, 2, 4};
            const UInt32 aAddrs[4] = {LITE_REG_GPIO2_1, LITE_REG_GPIO2_2, LITE_REG_GPIO2_1, LITE_REG_GPIO2_2};
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(vecPulse[i].u32Addr, aAddrs[i]);
                EXPECT_EQ(vecPulse[i].u32Value, aValues[i]);
            }
            // Measured from the second low write to the first high one, the shortest stretch in
            // which both lines are low together.
            EXPECT_GE(vecPulse[2].u64TimeUs - vecPulse[1].u64TimeUs, 200000u) << "the low pulse lasts 200 ms";
            // Directions: GPIO2 bits 1 and 2, GPIO1 bits 0, 1, 3, GPIO8 bit 2 outputs.
            EXPECT_EQ(m_objSpace.Peek(LITE_REG_GPIO2_DIR) & 0x6, 0x6u);
            // The masks compare the named bits alone; the other directions in these registers may
            // hold anything.
            EXPECT_EQ(m_objSpace.Peek(LITE_REG_GPIO1_DIR) & 0xB, 0xBu);
            EXPECT_EQ(m_objSpace.Peek(LITE_REG_GPIO8_DIR) & 0x4, 0x4u);
        }
    }
}

// Model 7 reads bit 2 only and configures nothing else; other models are
// refused.
TEST_F(EncoderL, TwoPositionSwitchAndUnknownModel)
{
    // Position 3 has bits 0 and 1 set and must still count as clear, which shows that the low bits
    // are ignored. The failed read uses position 4, where a good read would give VGA1, so HDMI1
    // there can come from the failure alone.
    const struct {
        const char* pszWhat;
        UInt32 u32Position;
        bool bFailRead;
        SInt32 s32Expect;
        const char* pszLog;
    } aCases[] = {
        {"bit 2 set", 4, false, LITE_SRC_VGA1, "GetReg-1:GPIO6_2_ADDR reg:4"},
        {"bit 2 clear", 3, false, LITE_SRC_HDMI1, "GetReg-1:GPIO6_2_ADDR reg:0"},
        {"failed read", 4, true, LITE_SRC_HDMI1, "GetReg-1:GPIO6_2_ADDR err:77"},
    };
    for (const auto& stCase : aCases) {
        SCOPED_TRACE(stCase.pszWhat);
        SetSwitch(stCase.u32Position);
        // The address is that of bit 2 by itself, and the fault stays on until it is cleared at
        // the end of the round.
        if (stCase.bFailRead)
            m_objSpace.Faults().FailAlways("GetReg", FAIL_CODE, "0x201B0010");
        m_objSpace.ClearWrites();
        CLogCapture objLog;
        m_objEncoder.m_s32InputSrc = -1;
        m_objEncoder.GetInputSrc(LITE_MODEL_CORVAN);
        EXPECT_EQ(m_objEncoder.m_s32InputSrc, stCase.s32Expect);
        EXPECT_TRUE(objLog.Contains(stCase.pszLog));
        const auto vecAll = m_objSpace.Writes();
        EXPECT_EQ(vecAll.size(), 3u) << "only the three pin-multiplexing writes";
        EXPECT_TRUE(WritesTo(vecAll, {LITE_REG_GPIO2_1, LITE_REG_GPIO1_0}).empty());
        // Without this the fault would also hold for whatever follows, a later row or the refused
        // model below.
        m_objSpace.Faults().Clear();
    }
    m_objSpace.ClearWrites();
    CLogCapture objLog;
    // A known source is put in first, so the test can tell that a refused model leaves the running
    // source as it was.
    m_objEncoder.m_s32InputSrc = LITE_SRC_VGA1;
    m_objEncoder.GetInputSrc(LITE_MODEL_NONE);
    EXPECT_EQ(m_objEncoder.m_s32InputSrc, LITE_SRC_VGA1);
    EXPECT_TRUE(objLog.Contains("GetInputSrc dev type err"));
    EXPECT_TRUE(m_objSpace.Writes().empty());
}

// An unreadable direction register is logged and not written back; the
// data writes go on, and a failed switch bit counts as 0.
TEST_F(EncoderL, UnreadableRegistersOfTheThreeBitModels)
{
    SetSwitch(3);
    // This is the direction register of GPIO2, as the expected message shows. Its bits are changed
    // by reading and writing back, so with no value read there is nothing sound to write.
    m_objSpace.Faults().FailAlways("GetReg", FAIL_CODE, "0x20170400");
    m_objSpace.Faults().FailAlways("GetReg", FAIL_CODE, "0x201B0008");
    m_objSpace.ClearWrites();
    CLogCapture objLog;
    m_objEncoder.GetInputSrc(LITE_MODEL_MERION);
    EXPECT_EQ(m_objEncoder.m_s32InputSrc, LITE_SRC_HDMI1) << "position 3 less the unread bit 1";
    EXPECT_TRUE(objLog.Contains("GetReg-1:GPIO6_1_ADDR err:77"));
    EXPECT_TRUE(objLog.Contains("GetReg:GPIO2_N_DIR_ADDR err:77"));
    const auto vecAll = m_objSpace.Writes();
    EXPECT_TRUE(WritesTo(vecAll, {LITE_REG_GPIO2_DIR}).empty());
    EXPECT_EQ(WritesTo(vecAll, {LITE_REG_GPIO2_1, LITE_REG_GPIO2_2}).size(), 4u);
    // The fault stays with its own register: GPIO1's directions are still set, in two writes.
    EXPECT_EQ(WritesTo(vecAll, {LITE_REG_GPIO1_DIR}).size(), 2u);
}

// The match ignores case and any text after the name, so "DVID1x" is accepted, while the shortened
// "vga" is not. "hdmi2" gives no source here although SaveSourceSelect can write that name.
TEST_F(EncoderL, SelectedSourceNames)
{
    const struct {
        const char* pszText;
        SInt32 s32Expect;
    } aCases[] = {
        {"dvid1", LITE_SRC_DVID1}, {"DVID1x", LITE_SRC_DVID1}, {"HDMI1", LITE_SRC_HDMI1},
        {"vga1", LITE_SRC_VGA1},   {"Cvbs1", LITE_SRC_CVBS1},  {"ypbpr1", LITE_SRC_YPBPR1},
        {"hdmi2", LITE_SRC_NONE},  {"", LITE_SRC_NONE},        {"vga", LITE_SRC_NONE},
    };
    for (const auto& stCase : aCases) {
        // The name is passed through the global settings buffer of channel 0, which
        // GetSelectedSource reads; it takes no argument.
        snprintf(g_szch_select[0], sizeof(g_szch_select[0]), "%s", stCase.pszText);
        EXPECT_EQ(m_objEncoder.GetSelectedSource(), stCase.s32Expect) << "'" << stCase.pszText << "'";
    }
}

// The running source's name goes into the file; a code without a name
// writes no key, yet the file is saved and the buffers refreshed.
TEST_F(EncoderL, SaveSourceSelect)
{
    // Three choices make the checks work: the text is on one line, so a save shows in the new
    // indentation; "vga1" is the result of no named source in the table, so finding it means the
    // key was left alone; and rc_mode differs from the buffer set below.
    const char* const FILE_TEXT = "<CONFIGURATION><CHANNEL_1>"
                                  "<PARAM NAME=\"source_select\" TYPE=\"string\">vga1</PARAM>"
                                  "<PARAM NAME=\"rc_mode\" TYPE=\"string\">cbr</PARAM>"
                                  "</CHANNEL_1></CONFIGURATION>\n";
    const struct {
        SInt32 s32Src;
        const char* pszExpect;
    } aCases[] = {
        {LITE_SRC_HDMI1, "hdmi1"}, {LITE_SRC_HDMI2, "hdmi2"}, {LITE_SRC_YPBPR1, "ypbpr1"}, {LITE_SRC_NONE, "vga1"}};
    for (const auto& stCase : aCases) {
        SCOPED_TRACE(stCase.s32Src);
        {
            // The inner block closes the stream, so the text is in the file before
            // SaveSourceSelect loads it. Each row writes it anew, or a source saved by the row
            // before would remain.
            std::ofstream objOut(KIV_PARAM_FILE);
            objOut << FILE_TEXT;
        }
        // The buffer says "vbr" and the file "cbr", so "cbr" afterwards can only have come from
        // the file.
        snprintf(g_szRCMode[0], sizeof(g_szRCMode[0]), "vbr");
        m_objEncoder.SaveSourceSelect(stCase.s32Src);
        CXmlParamFile objFile(KIV_PARAM_FILE);
        ASSERT_EQ(objFile.Load(), 0);
        char szValue[32] = {0};
        ASSERT_TRUE(objFile.GetParam("CHANNEL_1", "source_select", szValue, sizeof(szValue)));
        EXPECT_STREQ(szValue, stCase.pszExpect);
        EXPECT_STREQ(g_szRCMode[0], "cbr") << "the buffers are refreshed from the file";
        EXPECT_NE(ReadFile(KIV_PARAM_FILE), FILE_TEXT) << "the file is saved (re-indented)";
    }
}

// The destinations file is replaced whole: a reader that opened the old
// one keeps its whole text. A save that fails (the file read-only) leaves
// the old text and is logged.
TEST_F(EncoderL, StreamIpFileIsReplacedWhole)
{
    // Built from the path constant, so the expected message follows if the path changes.
    const std::string strFailed = std::string("save <") + LITE_STREAMIP_FILE + "> failed";
    for (bool bReadOnly : {false, true}) {
        SCOPED_TRACE(bReadOnly ? "read-only" : "writable");
        CStatusFileCase objFile(LITE_STREAMIP_FILE, "old\n", bReadOnly);
        ASSERT_TRUE(objFile.Ok());
        CLogCapture objLog;
        m_objEncoder.WriteStatusFiles();
        EXPECT_EQ(StatusFileText(LITE_STREAMIP_FILE),
                  bReadOnly ? "old\n" : "video IP address: 0.0.0.0\naudio IP address: 0.0.0.0\n");
        // Writing into the old file in place would change what a reader with it open sees. Holding
        // the old text is what shows that a new file took over the name.
        EXPECT_EQ(objFile.HeldText(), "old\n") << "a reader of the old file reads it whole";
        EXPECT_EQ(objLog.Count(LOG_PRIO_ERROR, strFailed), bReadOnly ? 1u : 0u);
    }
}

// The encoder attributes from the settings and the input's description.
TEST_F(EncoderL, LoadVencConfig)
{
    // The values are texts, as in the settings buffers, so their conversion to numbers is tested
    // as well. The rows fill them by position, so a new field belongs at the end or in every row.
    struct T_Keys {
        const char *pszMode, *pszLevel, *pszCbr, *pszTarget, *pszPreviewMode, *pszPreviewCbr, *pszPreviewTarget,
            *pszProfile;
    };
    // The target rate is limited by the input: at 50 Hz a target of 60 gives 50, 25 stays 25, and
    // 0 means the input's own rate. Without a description the input counts as 60. The main CBR
    // rate becomes 30720 for both 40000 and -5, while the preview keeps its 40000.
    const struct {
        const char* pszWhat;
        T_Keys stKeys;
        UInt32 u32InputRate; // 0: no description
        // The rate is the bit rate in a CBR mode and the maximum bit rate in a VBR mode, so in VBR
        // rows it comes from the fixed 20000 set below and not from the row's CBR text.
        UInt32 u32Mode, u32Rate, u32SrcRate, u32DstRate;
        UInt32 u32PreviewMode, u32PreviewRate, u32PreviewDst, u32Profile;
        const char* pszLog;
    } aCases[] = {
        {"CBR level 2, capped",
         {"CBR", "2", "40000", "60", "cbr", "40000", "5", "hp"},
         60,
         13,
         30720,
         60,
         60,
         13,
         40000,
         5,
         2,
         nullptr},
        {"CBR level 1",
         {"cbr", "1", "-5", "30", "cbr", "100", "5", "bp"},
         60,
         1,
         30720,
         60,
         30,
         13,
         100,
         5,
         0,
         nullptr},
        {"unknown mode",
         {"abr", "2", "40000", "60", "vbr", "40000", "5", "MP"},
         60,
         14,
         20000,
         60,
         60,
         14,
         2000,
         5,
         1,
         "RC MODE ERR(<abr>) set default vbr."},
        {"50 Hz, target 60",
         {"vbr", "2", "0", "60", "vbr", "0", "5", "hp"},
         50,
         14,
         20000,
         50,
         50,
         14,
         2000,
         5,
         2,
         nullptr},
        {"50 Hz, target 25",
         {"vbr", "2", "0", "25", "xyz", "0", "5", "hp"},
         50,
         14,
         20000,
         50,
         25,
         14,
         2000,
         5,
         2,
         "Preview RC MODE ERR(<xyz>) set default vbr."},
        {"50 Hz, target 0",
         {"vbr", "2", "0", "0", "vbr", "0", "0", "hp"},
         50,
         14,
         20000,
         50,
         50,
         14,
         2000,
         50,
         2,
         nullptr},
        {"target above 60",
         {"vbr", "2", "0", "75", "vbr", "0", "5", "hp"},
         60,
         14,
         20000,
         60,
         60,
         14,
         2000,
         5,
         2,
         "venc target fps conf <75> err,set default 60"},
        {"no description",
         {"vbr", "2", "0", "60", "vbr", "0", "5", "hp"},
         0,
         14,
         20000,
         60,
         60,
         14,
         2000,
         5,
         2,
         nullptr},
    };
    for (const auto& stCase : aCases) {
        SCOPED_TRACE(stCase.pszWhat);
        const T_Keys& k = stCase.stKeys;
        snprintf(g_szRCMode[0], sizeof(g_szRCMode[0]), "%s", k.pszMode);
        snprintf(g_szRcModeLevel[0], sizeof(g_szRcModeLevel[0]), "%s", k.pszLevel);
        snprintf(g_szVencHDCBRBitrate_Kbps[0], sizeof(g_szVencHDCBRBitrate_Kbps[0]), "%s", k.pszCbr);
        snprintf(g_szVBRMaxBitRate[0], sizeof(g_szVBRMaxBitRate[0]), "20000");
        snprintf(g_szVencTargetFramerate[0], sizeof(g_szVencTargetFramerate[0]), "%s", k.pszTarget);
        snprintf(g_szPreviewRCMode[0], sizeof(g_szPreviewRCMode[0]), "%s", k.pszPreviewMode);
        // Fixed at level 2, which leaves 13 (CBR) and 14 (VBR) as the preview's possible modes.
        snprintf(g_szPreviewRcModeLevel[0], sizeof(g_szPreviewRcModeLevel[0]), "2");
        snprintf(g_szVencSDCBRBitrate_Kbps[0], sizeof(g_szVencSDCBRBitrate_Kbps[0]), "%s", k.pszPreviewCbr);
        snprintf(g_szPreviewVBRMaxBitRate[0], sizeof(g_szPreviewVBRMaxBitRate[0]), "2000");
        snprintf(g_szPreviewVencTargetFramerate[0], sizeof(g_szPreviewVencTargetFramerate[0]), "%s",
                 k.pszPreviewTarget);
        snprintf(g_szVencH264Profile[0], sizeof(g_szVencH264Profile[0]), "%s", k.pszProfile);
        snprintf(g_szVencGOP[0], sizeof(g_szVencGOP[0]), "30");
        snprintf(g_szPreviewVencGOP[0], sizeof(g_szPreviewVencGOP[0]), "5");

        // Size and norm are picked to differ from the values used without a description, 1080
        // lines and norm 1, so the checks can tell which of the two was taken.
        C7441Info stInfo;
        stInfo.enPicSize = MPP_PIC_HD720;
        stInfo.enNorm = static_cast<VIDEO_NORM_E>(0);
        stInfo.u32FrameRate = stCase.u32InputRate;
        CLogCapture objLog;
        m_objEncoder.LoadVencConfig(stCase.u32InputRate != 0 ? &stInfo : nullptr);

        const CVENC& objMain = m_objEncoder.m_objVenc;
        const CVENC& objPreview = m_objEncoder.m_objPreviewVenc;
        EXPECT_EQ(objMain.m_RcMode, stCase.u32Mode);
        // Modes 1 and 13 are the CBR ones and both leave 1 when divided by 12; 14 leaves 2 and is
        // checked by its maximum rate.
        EXPECT_EQ(stCase.u32Mode % 12 == 1 ? objMain.m_BitRate : objMain.m_MaxBitRate, stCase.u32Rate);
        EXPECT_EQ(objMain.m_SrcFrmRate, stCase.u32SrcRate);
        EXPECT_EQ(objMain.m_DstFrmRate, stCase.u32DstRate);
        EXPECT_EQ(objMain.m_Gop, 30u);
        EXPECT_EQ(objMain.m_Profile, stCase.u32Profile);
        EXPECT_EQ(objMain.m_PicSize, stCase.u32InputRate != 0 ? MPP_PIC_HD720 : MPP_PIC_HD1080);
        EXPECT_EQ(objMain.m_Norm, static_cast<VIDEO_NORM_E>(stCase.u32InputRate != 0 ? 0 : 1));
        EXPECT_EQ(objPreview.m_RcMode, stCase.u32PreviewMode);
        EXPECT_EQ(stCase.u32PreviewMode == 13 ? objPreview.m_BitRate : objPreview.m_MaxBitRate, stCase.u32PreviewRate);
        EXPECT_EQ(objPreview.m_DstFrmRate, stCase.u32PreviewDst);
        EXPECT_EQ(objPreview.m_SrcFrmRate, stCase.u32SrcRate);
        // The preview keeps its own size and norm whatever the input is; it shares the source rate
        // and the profile with the main encoder.
        EXPECT_EQ(objPreview.m_PicSize, MPP_PIC_D1_N);
        EXPECT_EQ(objPreview.m_Norm, static_cast<VIDEO_NORM_E>(1));
        EXPECT_EQ(objPreview.m_Profile, stCase.u32Profile);
        // A row without a message must log no error at all, since the empty text matches any. This
        // also covers the -5 bit rate, which is replaced silently.
        if (stCase.pszLog != nullptr)
            EXPECT_TRUE(objLog.Contains(stCase.pszLog));
        else
            EXPECT_EQ(objLog.Count(LOG_PRIO_ERROR, ""), 0u);
    }
}
