// The ADV7844 driver against the board's receiver models over "/dev/i2c-0".
// Runs in its own appliance host: the bus semaphore is one per IPC
// namespace, and simctl reads the same board file from another process.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/edid.h"

#include "extdrv_adv7844/adv784x.h"

#include "adv7844model.h"
#include "adv7844testutil.h"
#include "boardfile.h"
#include "boardtestutil.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "i2ctestutil.h"
#include "mpi_reg.h"
#include "pca9547model.h"
#include "signalinputs.h"

namespace {
typedef CAdv7844Model M;

// A file that cannot be opened gives an empty string, so a missing golden dump shows up as a
// failed comparison and not as an error of its own.
std::string ReadFile(const std::string& i_strPath)
{
    std::ifstream objIn(i_strPath, std::ios::binary);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return objText.str();
}

// What a command prints on standard output and error.
std::string Output(const std::string& i_strCommand)
{
    // The exit status is thrown away and a command that cannot be started gives an empty string.
    // Callers therefore judge a run by the text it printed.
    std::string strOut;
    FILE* pPipe = popen((i_strCommand + " 2>&1").c_str(), "r");
    if (!pPipe)
        return strOut;
    char szBuf[4096];
    size_t n;
    // Appending by count keeps zero bytes; the loop ends when fread returns 0, at end of output or
    // on an error.
    while ((n = fread(szBuf, 1, sizeof(szBuf), pPipe)) > 0)
        strOut.append(szBuf, n);
    pclose(pPipe);
    return strOut;
}

// An empty part is found in every text. The scenario tables below rely on this: a row whose pszErr
// is "" puts no condition on what was printed.
bool Contains(const std::string& i_strText, const std::string& i_strPart)
{
    return i_strText.find(i_strPart) != std::string::npos;
}

// Fixture helpers for bringing ports up and dumping registers. Driver ports count from 0 while the
// board's connectors count from 1, so port 5 is "hdmi6". In these tests port 0 reaches m_objChip1
// and port 5 reaches m_objChip2. The ASSERT macros inside the void helpers only return from the
// helper: after a failure there the calling test still runs its next line.
class Adv7844 : public CAdv7844BusTest
{
protected:
    // Reset, chip init and HDMI init of a port, as the input detector does.
    void HdmiPort(int i_s32Port)
    {
        // The order matters: reset drops the receiver's set-up, and the HDMI init writes to a map
        // that answers only after chip init has run.
        ASSERT_GE(adv784x_chip_reset(m_s32Fd, i_s32Port), 0);
        ASSERT_GE(adv784x_chip_init(m_s32Fd, i_s32Port), 0);
        ASSERT_GE(adv784x_video_hmdi_init(m_s32Fd, i_s32Port), 0);
    }
    // The VGA counterpart of HdmiPort, fixed to port 0 and thus to receiver 1.
    void VgaPort()
    {
        ASSERT_GE(adv784x_chip_reset(m_s32Fd, 0), 0);
        ASSERT_GE(adv784x_chip_init(m_s32Fd, 0), 0);
        ASSERT_GE(adv784x_video_vga_init(m_s32Fd, 0), 0);
    }
    // Every map of a receiver as simctl dumps it from another process.
    std::string SimctlDump(const char* i_pszChip, const std::vector<std::string>& i_vecSkip = {})
    {
        // Maps are dumped in the order of the model's enumeration, each under a "## chip.map"
        // heading. The golden files must have the same order and headings, as the whole text is
        // compared at once.
        std::string strAll;
        for (int i = 0; i < M::MAP_COUNT; ++i) {
            std::string strMap = M::MapName(M::E_Map(i));
            if (std::find(i_vecSkip.begin(), i_vecSkip.end(), strMap) != i_vecSkip.end())
                continue;
            std::string strName = std::string(i_pszChip) + "." + strMap, strOut;
            EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), "chip dump " + strName, &strOut), 0);
            strAll += "## " + strName + "\n" + strOut;
        }
        return strAll;
    }
};

TEST_F(Adv7844, HdmiInitOfPort5LeavesTheGoldenMapsOnReceiver2)
{
    HdmiPort(5);
    EXPECT_EQ(m_objChip2.Get(M::MAP_HDMI, 0x00), 0xF5);
    EXPECT_EQ(SimctlDump("adv7844-2"), ReadFile(GOLDEN_DIR "/hdmi_init_port5.txt"));
    // In this process too, and receiver 1 untouched.
    std::istringstream objGolden(ReadFile(GOLDEN_DIR "/hdmi_init_port5.txt"));
    // The golden text is walked in step with the maps: one heading line, then 16 lines of 16
    // registers. A map added to the model or a changed dump layout shifts every later line, so the
    // files have to be made anew with it.
    for (int i = 0; i < M::MAP_COUNT; ++i) {
        std::string strHead, strLine;
        std::getline(objGolden, strHead);
        for (int r = 0; r < 256; r += 16) {
            std::getline(objGolden, strLine);
            for (int k = 0; k < 16; ++k) {
                // Each line has a 4-character prefix, then two hex digits and a separator per
                // register. For k = 2 the digits start at column 4 + 3 * 2 = 10; in the line with
                // r = 32 that is register 34.
                UInt8 u8Expected = UInt8(strtoul(strLine.substr(4 + 3 * k, 2).c_str(), nullptr, 16));
                ASSERT_EQ(m_objChip2.Get(M::E_Map(i), UInt8(r + k)), u8Expected) << strHead << " reg " << r + k;
                ASSERT_EQ(m_objChip1.Get(M::E_Map(i), UInt8(r + k)), 0);
            }
        }
    }
    // Every multiplexer selection was control 9; the FPGA was read and written directly.
    for (const std::string& e : m_objBus.Journal().EntriesStartingWith("0x70 W"))
        EXPECT_EQ(e, "0x70 W 09");
    // The hot-plug register is changed by read and write-back: 0x3C is read, bits 2 to 5 are
    // cleared, and 0x00 is written. Exactly one of each is expected for the whole bring-up.
    EXPECT_EQ(m_objBus.Journal().EntriesStartingWith("0x49 W 04 | 0x49 R 1 = 3c").size(), 1u);
    EXPECT_EQ(m_objBus.Journal().EntriesStartingWith("0x49 W 04 00").size(), 1u);
}

TEST_F(Adv7844, VgaInitWritesTheTableTheRepeaterAndTheVgaEdid)
{
    VgaPort();
    // The EDID map is left out of the golden comparison and checked against the driver's own table
    // just below, so a changed table does not need a new golden file.
    EXPECT_EQ(SimctlDump("adv7844-1", {"edid"}), ReadFile(GOLDEN_DIR "/vga_init_port0.txt"));
    // The VGA EDID is a single 128-byte block. The upper half of the 256-byte memory has to stay
    // zero.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(m_objChip1.Get(M::MAP_EDID, UInt8(i)), i < 128 ? adv784x_edid_vga[i] : 0) << i;
    // 0x77 before the EDID, 0x7F after it (repeater map at 7-bit 0x32, EDID memory at 0x36).
    std::vector<std::string> vecWrites = Writes();
    auto itFirst = std::find(vecWrites.begin(), vecWrites.end(), "0x32 W 77 50");
    auto itEdid = std::find(vecWrites.begin(), vecWrites.end(), "0x36 W 00 00");
    auto itLast = std::find(vecWrites.begin(), vecWrites.end(), "0x32 W 7f 84");
    EXPECT_TRUE(itFirst < itEdid && itEdid < itLast);
    // One transfer per EDID byte. The compared prefix "0x36 W " is 7 characters long, which is
    // where the length in the comparison comes from.
    EXPECT_EQ(std::count_if(vecWrites.begin(), vecWrites.end(),
                            [](const std::string& e) { return e.compare(0, 7, "0x36 W ") == 0; }),
              128);
}

TEST_F(Adv7844, WithoutChipInitTheHdmiMapIsSilent)
{
    Signal("hdmi2", "1920x1080p60");
    // Chip init is left out on purpose. The signal is there, yet both calls below must fail,
    // because the HDMI map does not answer at its address.
    ASSERT_GE(adv784x_chip_reset(m_s32Fd, 1), 0);
    CStreamCapture objErr(stderr);
    SInt32 s32Code = -1;
    EXPECT_LT(adv784x_hdmi_std_get(m_s32Fd, 1, &s32Code), 0);
    EXPECT_LT(adv784x_video_hmdi_init(m_s32Fd, 1), 0);
    // One capture spans both calls, so the text holds the read's message as well as the init's.
    std::string strErr = objErr.Take();
    EXPECT_TRUE(Contains(strErr, "In adv784x_hdmi_std_get, call ReadByte failure!\n")) << strErr;
    EXPECT_TRUE(Contains(strErr, "Call WriteByte Error!\nadv784x init hdmi step 1 failed!:")) << strErr;
    // A failed query leaves the caller's code as it was.
    EXPECT_EQ(s32Code, -1);
}

TEST_F(Adv7844, EdidsParseWithTheMediaLayerAndEdidDecode)
{
    HdmiPort(1);
    ASSERT_GE(adv784x_hdmi_edid_load(m_s32Fd, 1), 0);
    // The dump is placed next to the board file, which keeps its name apart from that of a run
    // using another board. It must stay until edid-decode has read it further down.
    std::string strFile = std::string(getenv("KIV_BOARD")) + ".edid";
    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "chip edid adv7844-1 " + strFile), 0);
    std::string strEdid = ReadFile(strFile);
    // The size is asserted first because memcmp would otherwise read past the end of a shorter
    // string.
    ASSERT_EQ(strEdid.size(), 256u);
    EXPECT_EQ(0, memcmp(strEdid.data(), adv784x_edid_table, 256));

    // The parser hands over an object the caller has to delete, hence the unique_ptr.
    std::unique_ptr<T_EdidInfo> pInfo(ParseEDID(adv784x_edid_table, 256));
    ASSERT_TRUE(pInfo);
    EXPECT_TRUE(pInfo->bDigital);
    EXPECT_EQ(pInfo->astDetailed[0].s32HActive, 1920);
    EXPECT_EQ(pInfo->astDetailed[0].s32VActive, 1080);
    // The parser gives the pixel clock in Hz: 148500000 here is the 148.500000 MHz that
    // edid-decode prints below.
    EXPECT_EQ(pInfo->astDetailed[0].s32PixelClock, 148500000);
    EXPECT_EQ(pInfo->astDetailed[1].s32HActive, 1280);
    EXPECT_EQ(pInfo->astDetailed[1].s32VActive, 720);
    EXPECT_STREQ(pInfo->szProductName, "Matrix Switch");
    EXPECT_TRUE(pInfo->bCEABasicAudio && pInfo->bCEAYCbCr444 && pInfo->bCEAYCbCr422);
    EXPECT_EQ(pInfo->stCEANative.s32Width, 1920);
    EXPECT_EQ(pInfo->stCEANative.s32Height, 1080);
    EXPECT_EQ(pInfo->stCEANative.s32Refresh, 60);
    std::unique_ptr<T_EdidInfo> pVga(ParseEDID(adv784x_edid_vga, 128));
    ASSERT_TRUE(pVga);
    EXPECT_FALSE(pVga->bDigital);
    EXPECT_EQ(pVga->astDetailed[0].s32PixelClock, 148500000);
    EXPECT_STREQ(pVga->szProductName, "Switch");

    std::string strDecoded = Output("edid-decode " + strFile);
    unlink(strFile.c_str());
    for (const char* pszPart : {"DTD 1:  1920x1080   60.000000 Hz", "148.500000 MHz", "DTD 2:  1280x720",
                                "Display Product Name: 'Matrix Switch'", "Display Range Limits", "Basic audio support",
                                "Supports YCbCr 4:4:4", "Supports YCbCr 4:2:2",
                                "VIC   5:  1920x1080i  60.000000 Hz  16:9     33.750 kHz     74.250000 MHz (native)",
                                "VIC  16:  1920x1080   60.000000 Hz  16:9     67.500 kHz    148.500000 MHz (native)",
                                "VIC  31:", "Source physical address: 1.0.0.0", "Speaker Allocation Data Block"}) {
        EXPECT_TRUE(Contains(strDecoded, pszPart)) << pszPart << "\n" << strDecoded;
    }
    for (const char* pszVic : {"VIC   2:", "VIC   4:", "VIC   6:", "VIC  17:", "VIC  19:", "VIC  20:", "VIC  21:"})
        EXPECT_TRUE(Contains(strDecoded, pszVic)) << pszVic;
    size_t u32Lpcm = 0;
    // Counts the audio descriptors. Stepping one character past each hit keeps the search from
    // finding the same hit again.
    for (size_t u32At = 0; (u32At = strDecoded.find("Linear PCM:", u32At)) != std::string::npos; ++u32At)
        ++u32Lpcm;
    EXPECT_EQ(u32Lpcm, 3u);
    // A printed checksum alone is fine. The check fails only if the decoder also prints the value
    // it "should be".
    EXPECT_FALSE(Contains(strDecoded, "Checksum: 0x") && Contains(strDecoded, "(should be"));
    EXPECT_FALSE(Contains(strDecoded, "Failures:")) << strDecoded;
}

TEST_F(Adv7844, VgaEdidDecodes)
{
    std::string strFile = std::string(getenv("KIV_BOARD")) + ".vga";
    {
        // The inner block closes the stream, so the bytes are on disk before edid-decode opens the
        // file.
        std::ofstream objOut(strFile, std::ios::binary);
        objOut.write(reinterpret_cast<const char*>(adv784x_edid_vga), 128);
    }
    std::string strDecoded = Output("edid-decode " + strFile);
    unlink(strFile.c_str());
    for (const char* pszPart : {"Analog display", "DTD 1:  1920x1080   60.000000 Hz", "148.500000 MHz",
                                "DTD 2:", "Display Product Name: 'Switch'", "Display Range Limits", "Checksum: 0x58\n"})
        EXPECT_TRUE(Contains(strDecoded, pszPart)) << pszPart << "\n" << strDecoded;
    EXPECT_FALSE(Contains(strDecoded, "Failures:")) << strDecoded;
}

// What the driver makes of the signal on port 5, one scenario a row.
TEST_F(Adv7844, HdmiStandardFromScenarios)
{
    // s32Code is what the output variable must hold after the call. It starts as -1, so -1 in a
    // failing row means that the driver did not write it.
    struct T_Case {
        const char* pszScenario;
        int s32Result; // 0: success
        SInt32 s32Code;
        const char* pszErr;
    };
    // The unlocked row prints 0x[7] because the register still carries the top of the measured
    // width: 1920 is 0x780, and its upper part is 7. With no signal the same register reads 0.
    const T_Case aCases[] = {
        {"1920x1080p60", 0, 0x704, ""},
        {"1920x1080p50", 0, 0x703, ""},
        {"1920x1080p24", 0, 0x700, ""},
        {"1280x720p50", 0, 0x501, ""},
        {"720x576i50", 0, 0x400, ""},
        {"1680x1050p60", 0, 0x1C00, ""},
        {"1920x1080p45", 0, 0x704, ""},                 // no row's rate: the last size-only match
        {"1920x1080p60 total=2080x1111", 0, 0x704, ""}, // totals are not compared
        {"1280x720p40", 0, 0x502, ""},
        {"1920x1080i50", 0, 0x600, ""},
        {"1920x1200p60", 0, 0x800, ""},
        {"1024x600p60", -1, -1, "get HDMI Std failure, nRet = [-1]\n"},
        {"1920x1080p60 unlocked", -1, -1,
         "In adv784x_hdmi_std_get, the vert or/and hor has not locked! hdmi_width1.data = 0x[7]\n"},
        {"none", -1, -1, "the vert or/and hor has not locked! hdmi_width1.data = 0x[0]\n"},
    };
    // One bring-up serves all rows. Only the signal changes between them, so each row also shows
    // that nothing sticks from the one before.
    HdmiPort(5);
    for (const T_Case& c : aCases) {
        Signal("hdmi6", c.pszScenario);
        CStreamCapture objErr(stderr);
        SInt32 s32Code = -1;
        int s32Ret = adv784x_hdmi_std_get(m_s32Fd, 5, &s32Code);
        std::string strErr = objErr.Take();
        // Success may be any non-negative value, so results are folded to 0 or -1 before the
        // comparison.
        EXPECT_EQ(s32Ret < 0 ? -1 : 0, c.s32Result) << c.pszScenario;
        EXPECT_EQ(s32Code, c.s32Code) << c.pszScenario << " " << adv784x_hdmi_std_name(s32Code);
        EXPECT_TRUE(Contains(strErr, c.pszErr)) << c.pszScenario << ": " << strErr;
    }
    // A primary mode other than HDMI: success, code untouched.
    Signal("hdmi6", "1920x1080p60");
    // IO register 0x01 holds the mode in use. 0x82 is what it reads after VGA init, while HDMI
    // init of port 0 leaves 0x86.
    m_objChip2.Set(M::MAP_IO, 0x01, 0x82);
    SInt32 s32Code = 0x1234;
    EXPECT_GE(adv784x_hdmi_std_get(m_s32Fd, 5, &s32Code), 0);
    EXPECT_EQ(s32Code, 0x1234);
    EXPECT_STREQ(adv784x_hdmi_std_name(0x704), "1080P_60");
    EXPECT_STREQ(adv784x_hdmi_std_name(0x1D00), "1920_1080_QT_60");
    // A code without a row still gets a printable string, so callers can log the result unchecked.
    EXPECT_STREQ(adv784x_hdmi_std_name(0x705), "unknown");
}

TEST_F(Adv7844, VgaStandardFromScenarios)
{
    struct T_Case {
        const char* pszScenario;
        int s32Result;
        SInt32 s32Code; // 0x7777: untouched
        const char* pszErr;
    };
    const T_Case aCases[] = {
        {"none", 0, 0, ""},
        {"1024x768p60", 0, 0x1002, ""},
        {"1920x1080p60", 0, 0x100F, ""},
        {"1280x720p60", 0, 0x1003, ""},
        {"1024x768p60 flags=1,1", 0, 0x1002, ""}, // flags differ from the row: still its code
        {"1024x768p60 unlocked", -1, 0x7777, "ADV7844_CH1_SSPD_DVALID check failure, rb5.data = 0x[0]\n"},
        {"1024x768p75", -1, 0x7777, "In adv784x_vga_std_get, call adv784x_vga_match failure, nRet = [-1]\n"},
    };
    VgaPort();
    for (const T_Case& c : aCases) {
        Signal("vga", c.pszScenario);
        CStreamCapture objErr(stderr);
        // The start value cannot be 0, since 0 is a real answer here: the "none" row succeeds with
        // it, and it is named VGA_NO_SIGNAL.
        SInt32 s32Code = 0x7777;
        int s32Ret = adv784x_vga_std_get(m_s32Fd, 0, &s32Code);
        std::string strErr = objErr.Take();
        EXPECT_EQ(s32Ret < 0 ? -1 : 0, c.s32Result) << c.pszScenario;
        EXPECT_EQ(s32Code, c.s32Code) << c.pszScenario;
        EXPECT_TRUE(Contains(strErr, c.pszErr)) << c.pszScenario << ": " << strErr;
    }
    EXPECT_STREQ(adv784x_vga_std_name(0), "VGA_NO_SIGNAL");
    // 0x1011 has no name of its own as a detected standard, although adv784x_vga_mode_set accepts
    // it as a mode.
    EXPECT_STREQ(adv784x_vga_std_name(0x1011), "VGA_UNSUPPORTED");

    // Not in VGA mode.
    HdmiPort(0);
    Signal("vga", "1024x768p60");
    CStreamCapture objErr(stderr);
    SInt32 s32Code = 0x7777;
    EXPECT_EQ(adv784x_vga_std_get(m_s32Fd, 0, &s32Code), -1);
    // The number in the first brackets is the low half of the register: 0x86 gives 6. The output
    // variable is left alone.
    EXPECT_EQ(objErr.Take(), "get 7441 vga resource type error [6]! src.data= 0x[86]\n");
    EXPECT_EQ(s32Code, 0x7777);
}

TEST_F(Adv7844, AudioInfoOnALatchedChange)
{
    HdmiPort(5);
    // The rate is in whole kHz with the rest cut off, so 44100 Hz is expected as 44.
    struct T_Case {
        const char* pszScenario;
        UInt16 u16Rate;
    };
    const T_Case aCases[] = {
        {"1920x1080p60", 48},
        {"1920x1080p60 audio=44100", 44},
        {"1920x1080p60 audio=22050", 193}, // a rate the stream does not indicate
    };
    for (const T_Case& c : aCases) {
        // Setting a signal is what raises the change latch that the next call consumes.
        Signal("hdmi6", c.pszScenario);
        T_Adv7844AudioInfo stInfo = {0, 0, 0};
        CStreamCapture objErr(stderr);
        // A change gives the info read's own result, not the check's 160:
        // the same as a direct read of the info once the latch is clear.
        const int s32Result = Adv7844AudioHdmiInfoGet(m_s32Fd, 5, &stInfo);
        EXPECT_EQ(objErr.Take(), "adv7844_audio_changed\naudio had change\n");
        T_Adv7844AudioInfo stDirect = {0, 0, 0};
        // The direct read must come second: it does not compare equal by chance but repeats the
        // measurement on an unchanged signal, with the latch already cleared by the call above.
        EXPECT_EQ(s32Result, Adv7844AudioHdmiInfo(m_s32Fd, 5, &stDirect)) << c.pszScenario;
        EXPECT_GE(s32Result, 0) << c.pszScenario;
        EXPECT_EQ(stDirect.u16SampleRate, c.u16Rate) << c.pszScenario;
        EXPECT_EQ(stInfo.u16Channels, 2);
        EXPECT_EQ(stInfo.u16SampleRate, c.u16Rate) << c.pszScenario;
        EXPECT_EQ(stInfo.u16WordLength, 16);
        // The latch was cleared by the read.
        T_Adv7844AudioInfo stAgain = {9, 9, 9};
        // 161 is the answer when no change is latched. The structure is then not filled, which the
        // 9s show.
        EXPECT_EQ(Adv7844AudioHdmiInfoGet(m_s32Fd, 5, &stAgain), 161);
        EXPECT_EQ(stAgain.u16Channels, 9);
    }

    // The audio changes again while it is being read.
    Signal("hdmi6", "1920x1080p60 audio=32000");
    // The observer runs inside the driver's own register read. When the driver reaches HDMI
    // register 0x3A, the signal switches from 32000 to 96000 Hz, so the values collected so far
    // belong to a stream that is gone. The driver has to notice this, return -1 and leave the
    // caller's structure alone.
    m_objChip2.SetReadObserver([&](M::E_Map i_eMap, UInt8 i_u8Reg) {
        if (i_eMap == M::MAP_HDMI && i_u8Reg == 0x3A)
            Signal("hdmi6", "1920x1080p60 audio=96000");
    });
    T_Adv7844AudioInfo stInfo = {7, 7, 7};
    CStreamCapture objErr(stderr);
    EXPECT_EQ(Adv7844AudioHdmiInfoGet(m_s32Fd, 5, &stInfo), -1);
    EXPECT_EQ(objErr.Take(), "adv7844_audio_changed\nCall Adv7844AudioHdmiInfoGet failure, nRet = [-1]\n");
    EXPECT_EQ(stInfo.u16SampleRate, 7);
}

TEST_F(Adv7844, ModeSetWritesItsTableOnly)
{
    HdmiPort(4);
    // vecWrites is the exact list of writes in order. An empty list means the code is accepted
    // with success but changes no register.
    struct T_Case {
        SInt32 s32Code;
        std::vector<std::string> vecWrites;
    };
    const T_Case aCases[] = {
        {0x800, {}},
        {0x1D00, {}},
        {-1, {}},
        {0x801, {"0x20 W 03 80", "0x20 W 01 86"}},
        {0x704, {"0x20 W 03 80", "0x20 W 01 85", "0x20 W 00 1e"}},
    };
    for (const T_Case& c : aCases) {
        // Clearing the journal per row keeps the bring-up and the earlier rows out of the
        // comparison.
        m_objBus.Journal().Clear();
        EXPECT_GE(adv784x_hdmi_mode_set(m_s32Fd, 4, c.s32Code), 0) << c.s32Code;
        EXPECT_EQ(Writes(), c.vecWrites) << c.s32Code;
    }

    // Outside HDMI mode.
    VgaPort();
    {
        CStreamCapture objErr(stderr);
        EXPECT_EQ(adv784x_hdmi_mode_set(m_s32Fd, 0, 0x704), -1);
        EXPECT_EQ(objErr.Take(), "adv784x current mode isn't hdmi, getPrimMode.data = 0x[82]\n");
    }
    m_objBus.Journal().Clear();
    EXPECT_GE(adv784x_vga_mode_set(m_s32Fd, 0, 0x1011), 0);
    std::vector<std::string> vecWrites = Writes();
    // The size is asserted before the list is indexed. Each entry is one table row: device,
    // register and value, so "0x20 W 16 c8" puts 0xC8 into register 0x16 of the IO map.
    ASSERT_EQ(vecWrites.size(), 24u);
    EXPECT_EQ(vecWrites[4], "0x20 W 16 c8");
    EXPECT_EQ(vecWrites[8], "0x22 W 8f 01");
    EXPECT_EQ(vecWrites[23], "0x20 W c2 d4");

    // The CP map refuses its first row (row 7): rows 0-6 stay written.
    m_objChip1.Set(M::MAP_IO, 0x16, 0);
    // Both registers are zeroed first, since the mode set above has already been through this
    // receiver. Only then do the final checks tell whether this call wrote them.
    m_objChip1.Set(M::MAP_CP, 0x81, 0);
    // The fault hits device 0x22, the CP map, alone. The IO map at 0x20 goes on accepting writes,
    // which makes the table stop part of the way; nothing is rolled back.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x22");
    CStreamCapture objErr(stderr);
    EXPECT_LT(adv784x_vga_mode_set(m_s32Fd, 0, 0x1012), 0);
    std::string strErr = objErr.Take();
    EXPECT_TRUE(Contains(strErr, "Call WriteByte Error!\nset vga 1920*1200 reduce failed!\n")) << strErr;
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0x16), 0xC8);
    EXPECT_EQ(m_objChip1.Get(M::MAP_CP, 0x81), 0);
}

TEST_F(Adv7844, PortsReachTheirReceiverAndBit)
{
    Signal("hdmi6", "1920x1080p60");
    Signal("hdmi1", "1280x720p60 hdcp");
    Signal("hdmi3", "1280x720p60");
    HdmiPort(5);
    // Port 0 comes last so that the multiplexer is left on receiver 1. The next call, for port 5,
    // then has to switch: the journal shows control 08 read and 09 written before the register is
    // read.
    HdmiPort(0);
    m_objBus.Journal().Clear();
    UInt8 u8Clock = 9;
    EXPECT_GE(adv7844_hdmi_tmds_clock_get(m_s32Fd, 5, &u8Clock), 0);
    EXPECT_EQ(u8Clock, 1);
    EXPECT_EQ(m_objBus.Journal().Entries(),
              (std::vector<std::string>{"0x70 R 1 = 08", "0x70 W 09", "0x20 W 6a | 0x20 R 1 = 04"}));
    // Port 4 is "hdmi5", which was given no signal in this test, so its clock bit is 0.
    EXPECT_GE(adv7844_hdmi_tmds_clock_get(m_s32Fd, 4, &u8Clock), 0);
    EXPECT_EQ(u8Clock, 0);

    // The mask is both input and output, and only bits 0 to 3 are replaced. 0xF2 is 1111 0010 and
    // becomes 1111 0101: ports 0 and 2 are set, port 1 is cleared, and bits 4 to 7 keep the
    // caller's values, even bit 4, whose port has no signal.
    UInt32 u32Mask = 0xF2;
    EXPECT_GE(adv7844_hdmi_connected_port_get(m_s32Fd, &u32Mask), 0);
    EXPECT_EQ(u32Mask, 0xF5u);
    UInt8 u8Cable = 0, u8Hdcp = 0;
    EXPECT_GE(adv7844_hdmi_cable_detect_get(m_s32Fd, 2, &u8Cable), 0);
    EXPECT_EQ(u8Cable, 1);
    EXPECT_GE(adv7844_hdmi_port_hdcp_encrypt(m_s32Fd, 0, &u8Hdcp), 0);
    EXPECT_EQ(u8Hdcp, 1);
    EXPECT_EQ(adv784x_hdmi_video_is_locked(m_s32Fd, 0), 1);
    // The kind chooses which lock is asked for. The HDMI input on this port is locked, yet the VGA
    // question gives 0.
    EXPECT_EQ(adv784x_hdmi_video_locked_get(m_s32Fd, 0, ADV784X_KIND_VGA), 0);

    // A failing lock read gives the I2C result (callers count only 1 as locked).
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x34");
    CStreamCapture objErr(stderr);
    EXPECT_LT(adv784x_hdmi_video_is_locked(m_s32Fd, 0), 0);
    EXPECT_TRUE(Contains(objErr.Take(), "In adv784x_hdmi_video_is_locked, call ReadByte failure!\n"));

    // Kind 4 is refused before any transfer.
    m_objBus.Journal().Clear();
    EXPECT_EQ(adv784x_video_init(m_s32Fd, 0, 4), -1);
    EXPECT_TRUE(m_objBus.Journal().Entries().empty());
}

TEST_F(Adv7844, ChipResetClearsTheFpgaHotPlugBitsAndGoesOnWithoutThem)
{
    HdmiPort(0);
    // A second view of the same board region that the FPGA's registers live in, so the test can
    // set and read them without a bus transfer.
    CI2cRegisterFile objFpga(CBoardFile::Instance(), CI2cBus::RegionName(0, 0x49));
    objFpga.Set(0x04, 0xFF);
    ASSERT_GE(adv784x_chip_reset(m_s32Fd, 0), 0);
    // Only bits 2 to 5 are cleared: 0xFF without 0x3C is 0xC3. The other bits must survive.
    EXPECT_EQ(objFpga.Get(0x04), 0xC3);
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0xFB), 0);

    // Chip init programs the receiver again, so the second reset has something to clear.
    ASSERT_GE(adv784x_chip_init(m_s32Fd, 0), 0);
    m_objBus.Faults().FailAlways("RDWR", EIO, "0x49");
    CStreamCapture objErr(stderr);
    EXPECT_GE(adv784x_chip_reset(m_s32Fd, 0), 0);
    // The message gives the 8-bit form of the address: 0x49 shifted left by one is 0x92. A failed
    // FPGA access is reported, but the receiver is still reset and the call succeeds.
    EXPECT_EQ(objErr.Take(), "ioctl i2c read error:[Input/output error]\n"
                             "address = 0x[92], offset = 0x[4], data = [0]\n"
                             "fpga read hpd failed:[Input/output error]!\n");
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0xFB), 0);
}

// Raw register contents a scenario cannot make: the receiver held in reset,
// plain register files answer in its place.
TEST_F(Adv7844, ZeroMeasurementsAreNoMatch)
{
    // A receiver held in reset leaves its addresses free, so the register files attached below can
    // answer there.
    ASSERT_EQ(HI_MPI_SYS_SetReg(M::RESET_LINE_REG, 0), 0);
    CI2cRegisterFile objIo(CBoardFile::Instance(), "raw.io"), objHdmi(CBoardFile::Instance(), "raw.hdmi"),
        objCp(CBoardFile::Instance(), "raw.cp");
    CPca9547Model& objMux = CPca9547Model::Instance(0x70);
    objMux.AttachBehind(0, 0x20, &objIo);
    objMux.AttachBehind(0, 0x34, &objHdmi);
    objMux.AttachBehind(0, 0x22, &objCp);
    objIo.Set(0x01, 0x86);
    objIo.Set(0x74, 0x01);
    // Bits 7 and 5 are set as for a locked input, while the low bits and all the size registers
    // stay zero. A width and height of 0 must not match a row of the table.
    objHdmi.Set(0x07, 0xA0);
    SInt32 s32Code = 0x55;
    EXPECT_EQ(adv784x_hdmi_std_get(m_s32Fd, 0, &s32Code), -1);
    EXPECT_EQ(s32Code, 0x55);

    // The same for VGA: the mode changes to 0x82 and the two CP registers get only their top bit,
    // so every measured value is zero.
    objIo.Set(0x01, 0x82);
    objCp.Set(0xB1, 0x80);
    objCp.Set(0xB5, 0x80);
    EXPECT_EQ(adv784x_vga_std_get(m_s32Fd, 0, &s32Code), -1);
    EXPECT_EQ(s32Code, 0x55);
    // The register files are locals of this test, so they have to leave the bus before they are
    // destroyed.
    for (CI2cDevice* pDev : std::vector<CI2cDevice*>{&objIo, &objHdmi, &objCp})
        m_objBus.Detach(pDev);
}

} // namespace

// The driver's argument checks are not compiled out of the release build.
TEST(Adv7844DeathTest, NullArgumentsAbort)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The call runs in a child process, so the abort does not end the test run. The pattern names
    // the check's own text, which a plain crash on the null pointer would not print.
    EXPECT_DEATH(Adv7844HDMIMatch(nullptr, nullptr),
                 "fatal check failed: i_pTiming != nullptr && o_ps32Code != nullptr, file .*adv784x.cpp");
    EXPECT_DEATH(adv784x_vga_match(nullptr), "fatal check failed: io_pSync != nullptr, file .*adv784x.cpp");
}
