// Our EDID parser against Debian's edid-decode on the same bytes: the
// identification, display parameters, every timing list, the descriptor
// texts and the CEA extension must read the same in both.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/edid.h"

#include "edidbuilder.h"

namespace {
// What edid-decode -s says about one EDID, in the order it says it.
struct T_Decoded {
    // Holds stderr as well as stdout, because Run merges the two. Says and ExpectPoint search this
    // text, while the lists below are cut from it by Decode.
    std::string strText;
    std::vector<std::string> vecEstablished; // "640x480"
    std::vector<std::string> vecStandard;    // "1920x1080@60"
    std::vector<std::string> vecDetailed;    // "1920x1080@60", "1920x540i" (field lines)
    std::vector<std::string> vecVics;        // "1920x1080i@60 native"
};

// Passes the bytes through a temporary file, since edid-decode is started as a separate command.
// The checks here are EXPECT_ and not ASSERT_, because ASSERT_ can only be used in a function
// returning void.
std::string Run(const std::vector<UInt8>& i_vecBytes)
{
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char szPath[] = "/tmp/edid_fixture_XXXXXX";
    int s32Fd = mkstemp(szPath);
    EXPECT_GE(s32Fd, 0);
    EXPECT_EQ(ssize_t(i_vecBytes.size()), write(s32Fd, i_vecBytes.data(), i_vecBytes.size()));
    close(s32Fd);
    // With stderr merged in, a shell message such as a missing command ends up in the returned
    // text, where ExpectSameReading can show it.
    std::string strCmd = std::string("edid-decode -s --skip-sha ") + szPath + " 2>&1";
    std::string strOut;
    FILE* pPipe = popen(strCmd.c_str(), "r");
    EXPECT_TRUE(pPipe != nullptr);
    if (pPipe) {
        char szBuf[4096];
        size_t n;
        while ((n = fread(szBuf, 1, sizeof(szBuf), pPipe)) > 0)
            strOut.append(szBuf, n);
        // pclose waits for the command to end, so the file is removed only after edid-decode has
        // finished with it.
        pclose(pPipe);
    }
    unlink(szPath);
    return strOut;
}

// Walks the text line by line. A header line sets the current section, and each timing line after
// it goes to that section's list, in printed order.
T_Decoded Decode(const std::vector<UInt8>& i_vecBytes)
{
    T_Decoded stOut;
    stOut.strText = Run(i_vecBytes);
    // "    DMT 0x04:   640x480    59.940476 Hz ..." and "    VIC  16:  1920x1080   60.000000 Hz ... (native)"
    static const std::regex s_reTiming(
        R"(^\s+(DMT 0x[0-9a-f]+|IBM|Apple|DTD +\d+|VIC +\d+) *:\s+(\d+)x(\d+)(i?)\s+([0-9.]+) Hz.*?( \(native\))?$)");
    std::string strSection;
    size_t u32Pos = 0;
    while (u32Pos < stOut.strText.size()) {
        size_t u32End = stOut.strText.find('\n', u32Pos);
        // The last line may lack a newline. Its end is then the end of the text, and u32Pos moves
        // past it, which ends the loop.
        if (u32End == std::string::npos)
            u32End = stOut.strText.size();
        std::string strLine = stOut.strText.substr(u32Pos, u32End - u32Pos);
        u32Pos = u32End + 1;
        std::smatch m;
        // Only these four headers change the section, and it stays in force until the next of
        // them. Timing lines before the first header match no section and are dropped.
        if (strLine.find("Established Timings") != std::string::npos ||
            strLine.find("Standard Timings") != std::string::npos ||
            strLine.find("Detailed Timing Descriptors") != std::string::npos ||
            strLine.find("Video Data Block") != std::string::npos) {
            strSection = strLine;
            continue;
        }
        // The whole line must match. The lazy ".*?" in the pattern matters: a greedy one would
        // swallow " (native)" and leave group 6 unmatched.
        if (!std::regex_match(strLine, m, s_reTiming))
            continue;
        std::string strWH = m[2].str() + "x" + m[3].str();
        // Rounds to whole hertz, so 59.940476 becomes 60.
        long s32Hz = lround(atof(m[5].str().c_str()));
        bool bInterlaced = !m[4].str().empty();
        if (strSection.find("Established") != std::string::npos)
            stOut.vecEstablished.push_back(strWH + m[4].str());
        else if (strSection.find("Standard") != std::string::npos)
            stOut.vecStandard.push_back(strWH + "@" + std::to_string(s32Hz));
        else if (strSection.find("Detailed") != std::string::npos) {
            // edid-decode gives an interlaced timing's frame; ours are fields.
            if (bInterlaced)
                stOut.vecDetailed.push_back(m[2].str() + "x" + std::to_string(atoi(m[3].str().c_str()) / 2) + "i");
            else
                stOut.vecDetailed.push_back(strWH + "@" + std::to_string(s32Hz));
        } else if (strSection.find("Video Data Block") != std::string::npos)
            stOut.vecVics.push_back(strWH + m[4].str() + "@" + std::to_string(s32Hz) + (m[6].matched ? " native" : ""));
    }
    return stOut;
}

// Writes one of our detailed timings the way Decode writes edid-decode's. The rate is the pixel
// clock in Hz over all pixels of a frame, blanking included: 148500000 / (2200 * 1125) = 60. An
// interlaced timing carries no rate on either side, so only its size is compared.
std::string Dtd(const T_EdidDetailedTiming& i_st)
{
    std::string strWH = std::to_string(i_st.s32HActive) + "x" + std::to_string(i_st.s32VActive);
    if (i_st.bInterlaced)
        return strWH + "i";
    double dTotal = double(i_st.s32HActive + i_st.s32HBlank) * (i_st.s32VActive + i_st.s32VBlank);
    return strWH + "@" + std::to_string(lround(i_st.s32PixelClock / dTotal));
}

// A plain substring search over the whole text, not tied to a block or to a full line.
bool Says(const T_Decoded& i_st, const std::string& i_strLine)
{
    return i_st.strText.find(i_strLine) != std::string::npos;
}

// edid-decode prints four decimals (cut, not rounded).
void ExpectPoint(const T_Decoded& i_st, const std::string& i_strLabel, double i_dX, double i_dY)
{
    // A failed ASSERT_ leaves only this helper; ExpectSameReading goes on with its next check.
    size_t u32Pos = i_st.strText.find(i_strLabel);
    ASSERT_NE(std::string::npos, u32Pos) << i_strLabel;
    double dX = -1, dY = -1;
    ASSERT_EQ(2, sscanf(i_st.strText.c_str() + u32Pos + i_strLabel.size(), "%lf, %lf", &dX, &dY));
    // Cutting loses less than 1e-4: 0.62597 prints as 0.6259, which is 0.00007 off and still
    // passes.
    EXPECT_NEAR(i_dX, dX, 1e-4) << i_strLabel;
    EXPECT_NEAR(i_dY, dY, 1e-4) << i_strLabel;
}

// Compares in both directions where it can: flags and lists must agree exactly, so something only
// one side reports fails too. The parser's result is owned here and freed on each return.
void ExpectSameReading(const std::vector<UInt8>& i_vecBytes)
{
    std::unique_ptr<T_EdidInfo> pInfo(ParseEDID(i_vecBytes.data(), UInt32(i_vecBytes.size())));
    ASSERT_TRUE(pInfo);
    T_Decoded stDec = Decode(i_vecBytes);
    // Stops early if the tool did not run. Otherwise every check below would fail for the same
    // reason.
    ASSERT_TRUE(Says(stDec, "Block 0, Base EDID")) << "edid-decode (scripts/setup.sh installs it) said:\n"
                                                   << stDec.strText;
    SCOPED_TRACE(stDec.strText);
    char szLine[128];

    EXPECT_TRUE(Says(stDec, std::string("Manufacturer: ") + pInfo->szManufacturer));
    EXPECT_TRUE(Says(stDec, "Model: " + std::to_string(pInfo->u32ProductCode)));
    // A zero serial number must not be printed at all. The text descriptor's "Display Product
    // Serial Number: '" cannot match by accident, as a quote follows its colon.
    EXPECT_EQ(pInfo->u32SerialNumber != 0, Says(stDec, "Serial Number: " + std::to_string(pInfo->u32SerialNumber)));
    // A model year replaces the week and year of manufacture, so just one of the two lines is
    // expected.
    std::string strMade = pInfo->s32ModelYear > 0 ? "Model year: " + std::to_string(pInfo->s32ModelYear)
                                                  : "Made in: week " + std::to_string(pInfo->s32Week) + " of " +
                                                        std::to_string(pInfo->s32Year);
    EXPECT_TRUE(Says(stDec, strMade));
    EXPECT_TRUE(Says(stDec, pInfo->bDigital ? "Digital display" : "Analog display"));
    // Our sizes are in millimetres, the tool's in centimetres. A width of 0 means that no fixed
    // size is given.
    std::string strSize = pInfo->s32ScreenWidth > 0
                              ? "Maximum image size: " + std::to_string(pInfo->s32ScreenWidth / 10) + " cm x " +
                                    std::to_string(pInfo->s32ScreenHeight / 10) + " cm"
                              : "Image size is variable";
    EXPECT_TRUE(Says(stDec, strSize));
    snprintf(szLine, sizeof(szLine), "Gamma: %.2f", pInfo->dGamma);
    EXPECT_TRUE(Says(stDec, szLine));
    ExpectPoint(stDec, "Red  : ", pInfo->dRedX, pInfo->dRedY);
    ExpectPoint(stDec, "Green: ", pInfo->dGreenX, pInfo->dGreenY);
    ExpectPoint(stDec, "Blue : ", pInfo->dBlueX, pInfo->dBlueY);
    ExpectPoint(stDec, "White: ", pInfo->dWhiteX, pInfo->dWhiteY);
    // unInput is a union, so stDigital may be read only for a digital display and stAnalog only
    // for an analog one. The bit depth is compared from revision 4 on.
    if (pInfo->bDigital && pInfo->s32Revision > 3) {
        EXPECT_TRUE(Says(stDec, "Bits per primary color channel: " +
                                    std::to_string(pInfo->unInput.stDigital.s32ColorBitDepth)));
        EXPECT_EQ(pInfo->unInput.stDigital.bYCrCb422, Says(stDec, "YCrCb 4:2:2"));
    }
    if (!pInfo->bDigital) {
        const T_EdidAnalogInput& a = pInfo->unInput.stAnalog;
        snprintf(szLine, sizeof(szLine), "Signal Level Standard: %.3f : %.3f : %.3f V p-p", a.dVideoLevel, a.dSyncLevel,
                 a.dTotal);
        EXPECT_TRUE(Says(stDec, szLine));
    }

    std::vector<std::string> vecOurs;
    // A refresh of 0 marks an unused slot. The vectors are compared in order, so our slots must
    // follow the order in which the tool prints.
    for (const T_EdidTiming& t : pInfo->astEstablished)
        if (t.s32Refresh)
            vecOurs.push_back(std::to_string(t.s32Width) + "x" + std::to_string(t.s32Height) +
                              (t.bInterlaced ? "i" : ""));
    EXPECT_EQ(stDec.vecEstablished, vecOurs);

    vecOurs.clear();
    for (const T_EdidTiming& t : pInfo->astStandard)
        if (t.s32Refresh)
            vecOurs.push_back(std::to_string(t.s32Width) + "x" + std::to_string(t.s32Height) + "@" +
                              std::to_string(t.s32Refresh));
    EXPECT_EQ(stDec.vecStandard, vecOurs);

    vecOurs.clear();
    // The base block's timings come first, then those of the CEA block, as in the tool's output.
    // The CEA array is read without a count; a pixel clock of 0 marks an empty entry.
    for (SInt32 i = 0; i < pInfo->s32DetailedCount; ++i)
        vecOurs.push_back(Dtd(pInfo->astDetailed[i]));
    for (const T_EdidDetailedTiming& t : pInfo->astCEADetailed)
        if (t.s32PixelClock)
            vecOurs.push_back(Dtd(t));
    EXPECT_EQ(stDec.vecDetailed, vecOurs);

    // An empty text means there is no such descriptor, and then nothing is compared.
    if (pInfo->szProductName[0]) {
        EXPECT_TRUE(Says(stDec, std::string("Display Product Name: '") + pInfo->szProductName + "'"));
    }
    if (pInfo->szSerialText[0]) {
        EXPECT_TRUE(Says(stDec, std::string("Display Product Serial Number: '") + pInfo->szSerialText + "'"));
    }
    if (pInfo->szUnspecifiedText[0]) {
        EXPECT_TRUE(Says(stDec, std::string("Alphanumeric Data String: '") + pInfo->szUnspecifiedText + "'"));
    }

    // Revision 0 stands for an EDID without a CEA block, so the checks below do not apply.
    if (pInfo->s32CEARevision == 0)
        return;
    EXPECT_TRUE(Says(stDec, "Revision: " + std::to_string(pInfo->s32CEARevision)));
    EXPECT_EQ(pInfo->bCEAYCbCr444, Says(stDec, "Supports YCbCr 4:4:4"));
    EXPECT_EQ(pInfo->bCEAYCbCr422, Says(stDec, "Supports YCbCr 4:2:2"));
    EXPECT_EQ(pInfo->bCEABasicAudio, Says(stDec, "Basic audio support"));
    EXPECT_EQ(pInfo->bCEAUnderscan, Says(stDec, "Underscans IT Video Formats by default"));
    EXPECT_TRUE(Says(stDec, "Native detailed modes: " + std::to_string(pInfo->s32CEANativeDetailedCount)));
    // Our video entries against edid-decode's VICs; the native entry is the
    // fastest progressive VIC edid-decode marks native (first among equals).
    std::string strNative;
    long s32NativeHz = 0;
    // Bounds the index into astCEAVideo in the loop below.
    ASSERT_LE(stDec.vecVics.size(), size_t(EDID_CEA_VIDEO_MAX));
    for (size_t i = 0; i < stDec.vecVics.size(); ++i) {
        std::string strVic = stDec.vecVics[i];
        // 7 is the length of " native". The mark is cut off before the comparison, since our
        // entries do not carry it in their text.
        bool bNative = strVic.size() > 7 && strVic.compare(strVic.size() - 7, 7, " native") == 0;
        if (bNative)
            strVic.resize(strVic.size() - 7);
        const T_EdidTiming& t = pInfo->astCEAVideo[i];
        std::string strOurs = std::to_string(t.s32Width) + "x" + std::to_string(t.s32Height) +
                              (t.bInterlaced ? "i" : "") + "@" + std::to_string(t.s32Refresh);
        EXPECT_EQ(strVic, strOurs) << "video entry " << i;
        // The strict comparison keeps the first of several natives with the same rate.
        if (bNative && !t.bInterlaced && t.s32Refresh > s32NativeHz) {
            s32NativeHz = t.s32Refresh;
            strNative = strOurs;
        }
    }
    const T_EdidTiming& n = pInfo->stCEANative;
    // Without a progressive native entry both sides are empty strings.
    EXPECT_EQ(strNative, n.s32Refresh ? std::to_string(n.s32Width) + "x" + std::to_string(n.s32Height) + "@" +
                                            std::to_string(n.s32Refresh)
                                      : std::string());
}
} // namespace

TEST(EdidDecodeCrossCheck, AnalogMonitorWithEveryEstablishedTiming)
{
    CEdidBuilder objB;
    // The bytes are little-endian and give 0x81020304, which is 2164392708. The top bit is set, so
    // a parser reading it as signed would print a negative number.
    objB.Set(12, 4).Set(13, 3).Set(14, 2).Set(15, 0x81); // serial number
    objB.Set(20, 0x0E).Set(21, 0).Set(22, 0).Set(24, 0xEA);
    objB.Set(25, 0xEE).Set(26, 0x91).Set(27, 0xA3).Set(33, 0x50).Set(34, 0x54);
    objB.Set(35, 0xFF).Set(36, 0xFF).Set(37, 0x80);
    // Slots 0 and 5 leave a gap, so the parser must go on past unused slots.
    objB.Standard(0, 0x61, 0x4F).Standard(5, 0xA9, 0x40);
    // The clock is in units of 10 kHz: 65000000 / (1344 * 806) is 60.004, compared as 60.
    objB.Detailed(0, 6500, 1024, 320, 768, 38, 0x18).Text(1, 0xFF, "A1B2C3\n");
    ExpectSameReading(objB.Bytes());
}

TEST(EdidDecodeCrossCheck, HdmiTvWithCeaBlock)
{
    CEdidBuilder objB;
    objB.Set(35, 0x21).Set(36, 0x08).Standard(0, 0xD1, 0xC0).Standard(1, 0x81, 0x80).Standard(2, 0xB3, 0x00);
    // The serial text fills all 13 characters of its descriptor, so no newline ends it as in the
    // other texts.
    objB.Detailed(0, 14850, 1920, 280, 1080, 45).Text(1, 0xFC, "Kiv Monitor\n").Text(2, 0xFF, "SN0123456789A");
    objB.Text(3, 0xFE, "abc\n");
    objB.Cea(3, 0xF1, {{0x43, 0x90, 0x04, 0x85}, {0x23, 0x09, 0x07, 0x07}}).CeaDetailed(7425, 1280, 370, 720, 30);
    ExpectSameReading(objB.Bytes());
}

TEST(EdidDecodeCrossCheck, Edid14WithModelYearAndSeveralNatives)
{
    CEdidBuilder objB;
    // Week 255 marks byte 17 as a model year counted from 1990: 1990 + 28 = 2018.
    objB.Set(16, 255).Set(17, 28).Set(19, 4).Set(20, 0xA5).Set(24, 0x1A);
    objB.Detailed(0, 8550, 1366, 426, 768, 30).Detailed(1, 7425, 1920, 280, 1080, 22, 0x9E);
    objB.Text(2, 0xFC, "KIV-HD-1080P\n").Text(3, 0xFE, "ABCDEFGHIJKLM");
    // More than one native entry here, so the choice of the fastest progressive one is put to use.
    objB.Cea(3, 0xB2, {{0x45, 0x90, 0x84, 0x85, 0x9F, 0x02}, {0x83, 0x01, 0, 0}})
        .CeaDetailed(14850, 1920, 280, 1080, 45)
        .CeaDetailed(2700, 720, 144, 576, 49);
    ExpectSameReading(objB.Bytes());
}
