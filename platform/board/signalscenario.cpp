/*
 * Turns a scenario text into the figures a receiver would measure, using tables of usual timings
 * for whatever the text leaves out. The text is split into words; "none" and composite inputs are
 * settled early, while digital and analogue inputs share one loop that gathers values and notes
 * which were given. Defaults are worked out after that loop, so the options behind the timing may
 * come in any order. Digital inputs then get totals and a pixel clock, analogue ones a preset with
 * the given values laid over it. Results are built in a local signal and copied out on success,
 * which keeps the caller's signal unchanged on failure.
 */
#include "signalscenario.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {
// The digital timings a receiver is usually given (the middle of each range
// the encoder's driver accepts), in the order the driver looks at them.
struct T_DigitalMode {
    // Totals count blanking as well as picture and are per frame, for interlaced rows too.
    uint32_t u32TotalWidth, u32TotalLines, u32Width, u32Height;
    // Compared with the rate as written in the timing, so interlaced rows hold fields per second:
    // 1920x1080i60 fits 59 to 61 although it carries 30 frames.
    double dRateMin, dRateMax;
    bool bInterlaced;
};
// Row order matters, as the first row that fits wins: 1366x768p60 gets 1792x798, and the 1500x800
// row below it has to be asked for with total=.
const T_DigitalMode DIGITAL_MODES[] = {
    {800, 525, 640, 480, 59, 61, false},         {858, 525, 720, 480, 59, 61, true},
    {858, 525, 720, 480, 58, 62, false},         {864, 625, 720, 576, 49, 51, true},
    {864, 625, 720, 576, 49, 51, false},         {1056, 628, 800, 600, 59, 61, false},
    {1344, 806, 1024, 768, 59, 61, false},       {1650, 750, 1280, 720, 29, 31, false},
    {1980, 750, 1280, 720, 49, 51, false},       {1650, 750, 1280, 720, 59, 61, false},
    {1664, 798, 1280, 768, 59, 61, false},       {1680, 831, 1280, 800, 59, 61, false},
    {1688, 1066, 1280, 1024, 59, 61, false},     {1792, 795, 1360, 768, 59, 61, false},
    {1792, 798, 1366, 768, 59, 61, false},       {1500, 800, 1366, 768, 59, 61, false},
    {1864, 1089, 1400, 1050, 59, 61, false},     {1904, 934, 1440, 900, 59, 61, false},
    {2160, 1250, 1600, 1200, 59, 61, false},     {2240, 1089, 1680, 1050, 59, 61, false},
    {2640, 1125, 1920, 1080, 49, 51, true},      {2200, 1125, 1920, 1080, 59, 61, true},
    {2750, 1125, 1920, 1080, 23.5, 24.5, false}, {2640, 1125, 1920, 1080, 24.5, 25.5, false},
    {2200, 1125, 1920, 1080, 29, 31, false},     {2640, 1125, 1920, 1080, 49, 51, false},
    {2200, 1125, 1920, 1080, 59, 61, false},     {2080, 1111, 1920, 1080, 59, 61, false},
    {2080, 1235, 1920, 1200, 59, 61, false},     {2592, 1245, 1920, 1200, 59, 61, false},
};

// The usual VGA modes: horizontal frequency, lines per field and vertical
// frequency in the middle of the driver's ranges, with the sync flags.
struct T_AnalogueMode {
    uint32_t u32Width, u32Height;
    // These bounds select the row; they are not copied into the signal.
    double dRateMin, dRateMax;
    // For interlaced rows the lines are those of one field, unlike the digital table's totals.
    uint32_t u32HFreq, u32Lines;
    // Replaces the rate from the text when the row is chosen: 1360x768p60 resolves to 60.5 Hz.
    double dVFreq;
    bool bFlagA, bFlagB;
    bool bInterlaced;
    uint32_t u32Vsync; // 0: not part of the mode
};
const T_AnalogueMode ANALOGUE_MODES[] = {
    {640, 480, 59, 61, 31469, 525, 60, false, false, false, 0},
    {800, 600, 59, 61, 37879, 628, 60, true, true, false, 0},
    {1024, 768, 59, 61, 48363, 806, 60, false, false, false, 0},
    {1280, 720, 59, 61, 45200, 750, 60, true, true, false, 0}, // the common 720p timing first
    {1280, 720, 59, 61, 44635, 750, 60, true, true, false, 0}, // the slower one, reached with hfreq=
    {1280, 768, 59, 61, 47776, 798, 60, false, true, false, 0},
    {1280, 800, 59, 61, 49648, 827, 60, false, true, false, 0},
    {1280, 1024, 59, 61, 63981, 1066, 60, true, true, false, 0},
    {1360, 768, 60, 61, 47712, 795, 60.5, true, true, false, 0},
    {1366, 768, 59, 61, 47712, 798, 60, true, true, false, 0},
    {1680, 1050, 59, 61, 65190, 1089, 60, false, true, false, 0},
    {1400, 1050, 59, 61, 65217, 1089, 60, false, true, false, 0},
    {1440, 900, 59, 61, 55960, 934, 60, false, true, false, 0},
    {1600, 1200, 59, 61, 74750, 1250, 60, true, true, false, 0},
    {1920, 1080, 59, 61, 67250, 1120, 60, true, true, false, 0},
    {1920, 1200, 59, 61, 74038, 1235, 60, true, false, false, 0},
};

// The lite encoder's ADV7441 VGA modes, in the order of its driver's table.
// Where two rows share a size, the first listed is the preset and the other
// is reached with hfreq=, lines= or pol=. Two rows are not reached from
// their middle: 1366x768 at 60 Hz would read as 1360x768 (whose row starts
// at 60 Hz), and the 1400x1050 row lies mostly inside 1680x1050's, so its
// preset takes the frequencies only it covers.
const T_AnalogueMode ADV7441_VGA_MODES[] = {
    {640, 480, 59, 61, 31469, 525, 60, false, false, false, 0},
    {800, 600, 59, 61, 37879, 628, 60, true, true, false, 0},
    {1024, 768, 59, 61, 48363, 806, 60, false, false, false, 0},
    {1280, 720, 59, 61, 45200, 750, 60, true, true, false, 0},
    {1280, 720, 59, 61, 44635, 750, 60, false, true, false, 0},
    {1280, 768, 59, 61, 47776, 798, 60, false, true, false, 0},
    {1280, 800, 59, 61, 49648, 833, 60, false, true, false, 0},
    {1280, 800, 59, 61, 49648, 823, 60, false, true, false, 0},
    {1280, 1024, 59, 61, 63981, 1066, 60, true, true, false, 0},
    {1360, 768, 60, 61, 47712, 795, 60.5, true, true, false, 0},
    {1366, 768, 59, 61, 47712, 798, 59.5, true, true, false, 0},
    {1680, 1050, 59, 61, 65190, 1089, 60, false, true, false, 0},
    {1400, 1050, 59, 61, 65604, 1089, 60, false, true, false, 0},
    {1440, 900, 59, 61, 55960, 934, 60, false, true, false, 0},
    {1600, 1200, 59, 61, 75050, 1250, 60, true, true, false, 0},
    {1920, 1080, 59, 61, 67250, 1120, 60, true, true, false, 0},
    {1920, 1080, 59, 61, 67158, 1115, 60, false, true, false, 0},
    {1920, 1200, 59, 61, 74581, 1245, 60, false, true, false, 0},
};

// Its YPbPr modes: field rates for the interlaced ones, lines per field.
const T_AnalogueMode ADV7441_YPBPR_MODES[] = {
    {720, 480, 59, 61, 15734, 262, 60, false, false, true, 4},
    {720, 480, 59, 61, 31468, 525, 60, false, false, false, 6},
    {720, 576, 49, 51, 15734, 312, 50, false, false, true, 4},
    {720, 576, 49, 51, 31250, 625, 50, false, false, false, 5},
    {1280, 720, 49, 51, 37500, 750, 50, false, false, false, 5},
    {1280, 720, 59, 61, 45000, 750, 60, false, false, false, 5},
    {1920, 1080, 49, 51, 28125, 562, 50, false, false, true, 5},
    {1920, 1080, 59, 61, 33750, 562, 60, false, false, true, 5},
    {1920, 1080, 49, 51, 56250, 1125, 50, false, false, false, 5},
    {1920, 1080, 59, 61, 67500, 1125, 60, false, false, false, 5},
};

// Carries a table with its length, so that AnaloguePreset() can work on tables of different sizes.
struct T_ModeTable {
    const T_AnalogueMode* pModes;
    size_t u32Count;
};
// The row count is deduced from the array type, so a row added to a table needs no count changed
// elsewhere.
template <size_t N> T_ModeTable Modes(const T_AnalogueMode (&i_astModes)[N])
{
    return T_ModeTable{i_astModes, N};
}

// A whole decimal number in [i_u32Min, i_u32Max].
bool ParseUInt(const std::string& i_str, uint32_t i_u32Min, uint32_t i_u32Max, uint32_t& o_u32Value)
{
    // strtoul by itself would accept leading blanks and a sign, hence the digits-only test. Nine
    // digits at most keep the value below 1,000,000,000, which fits 32 bits, so overflow needs no
    // check afterwards.
    if (i_str.empty() || i_str.size() > 9 || i_str.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long u32 = strtoul(i_str.c_str(), nullptr, 10);
    if (u32 < i_u32Min || u32 > i_u32Max)
        return false;
    o_u32Value = uint32_t(u32);
    return true;
}

// A plain decimal number ("59.94") in [i_dMin, i_dMax].
bool ParseDecimal(const std::string& i_str, double i_dMin, double i_dMax, double& o_dValue)
{
    // The character test shuts out signs, exponents, hex, "inf" and "nan", all of which strtod
    // would take.
    if (i_str.empty() || i_str.size() > 12 || i_str.find_first_not_of("0123456789.") != std::string::npos ||
        i_str[0] == '.')
        return false;
    errno = 0;
    char* pEnd = nullptr;
    double d = strtod(i_str.c_str(), &pEnd);
    // The end pointer catches a second dot: for "1.2.3" strtod stops before ".3" and the text is
    // refused.
    if (errno != 0 || *pEnd != '\0' || !std::isfinite(d) || d < i_dMin || d > i_dMax)
        return false;
    o_dValue = d;
    return true;
}

// "WxH": both in [1, i_u32Max].
bool ParseSize(const std::string& i_str, uint32_t i_u32Max, uint32_t& o_u32W, uint32_t& o_u32H)
{
    // A second 'x' ends up in the height part and fails its digits test. The width is written
    // before the height is checked, so callers must discard both values on failure.
    size_t x = i_str.find('x');
    return x != std::string::npos && ParseUInt(i_str.substr(0, x), 1, i_u32Max, o_u32W) &&
           ParseUInt(i_str.substr(x + 1), 1, i_u32Max, o_u32H);
}

// "WxHpR" or "WxHiR".
bool ParseTiming(const std::string& i_str, CSignalScenario::T_Signal& io_stSignal)
{
    // The size part holds digits and an 'x', so the first 'p' or 'i' is the scan letter:
    // "1920x1080i59.94" splits into 1920x1080, interlaced and 59.94.
    size_t u32Scan = i_str.find_first_of("pi");
    if (u32Scan == std::string::npos)
        return false;
    // Parsed into locals first, so a bad rate does not leave a new size in the signal.
    uint32_t u32W = 0, u32H = 0;
    double dRate = 0;
    if (!ParseSize(i_str.substr(0, u32Scan), CSignalScenario::MAX_ACTIVE, u32W, u32H) ||
        !ParseDecimal(i_str.substr(u32Scan + 1), 1.0, CSignalScenario::MAX_RATE, dRate))
        return false;
    io_stSignal.u32Width = u32W;
    io_stSignal.u32Height = u32H;
    io_stSignal.bInterlaced = i_str[u32Scan] == 'i';
    io_stSignal.dRate = dRate;
    return true;
}

// Both ends count as inside. Where two ranges touch, table order decides: 1920x1080p24.5 takes the
// row with total width 2750, not the 2640 one after it.
bool InRange(double i_d, double i_dMin, double i_dMax)
{
    return i_d >= i_dMin && i_d <= i_dMax;
}

// Needs size, scan and rate already set. One pass makes both choices: the first row of the same
// size and scan is kept as a fallback until a row whose range holds the rate replaces it and ends
// the loop. 1920x1080p50 thus gets 2640x1125, while 1920x1080p75 fits no range and keeps the first
// row's 2750x1125.
void DigitalTotals(CSignalScenario::T_Signal& io_st)
{
    const T_DigitalMode* pSameSize = nullptr;
    for (const T_DigitalMode& m : DIGITAL_MODES) {
        if (m.u32Width != io_st.u32Width || m.u32Height != io_st.u32Height || m.bInterlaced != io_st.bInterlaced)
            continue;
        if (InRange(io_st.dRate, m.dRateMin, m.dRateMax)) {
            pSameSize = &m;
            break;
        }
        if (!pSameSize)
            pSameSize = &m;
    }
    if (pSameSize) {
        io_st.u32TotalWidth = pSameSize->u32TotalWidth;
        io_st.u32TotalLines = pSameSize->u32TotalLines;
    } else {
        // Integer division rounds the blanking down: 1000x500 becomes 1250x525. The result may
        // exceed the receiver's limits, so the caller has to check it.
        io_st.u32TotalWidth = io_st.u32Width + io_st.u32Width / 4;
        io_st.u32TotalLines = io_st.u32Height + io_st.u32Height / 20;
    }
}

// Fills in the measured figures from the size, scan and rate in io_st. It must run before explicit
// values are applied, because it overwrites them.
void AnaloguePreset(CSignalScenario::T_Signal& io_st, T_ModeTable i_stTable)
{
    const T_AnalogueMode* pSameSize = nullptr;
    for (size_t i = 0; i < i_stTable.u32Count; ++i) {
        const T_AnalogueMode& m = i_stTable.pModes[i];
        if (m.u32Width != io_st.u32Width || m.u32Height != io_st.u32Height)
            continue;
        // A full match copies the row's own frequencies rather than the requested rate: VGA
        // 1280x720p59.94 yields 45200 Hz, 750 lines and 60 Hz.
        if (io_st.bInterlaced == m.bInterlaced && InRange(io_st.dRate, m.dRateMin, m.dRateMax)) {
            io_st.u32HFreq = m.u32HFreq;
            io_st.u32Lines = m.u32Lines;
            io_st.dVFreq = m.dVFreq;
            io_st.bFlagA = m.bFlagA;
            io_st.bFlagB = m.bFlagB;
            io_st.u32VsyncLines = m.u32Vsync;
            return;
        }
        // Remembers the first row of this size whatever its scan or rate, as a source of lines and
        // flags if no row matches fully.
        if (!pSameSize)
            pSameSize = &m;
    }
    // Without a full match the line count is borrowed or estimated and the frequency follows from
    // it: VGA 1024x768p75 borrows 806 lines, giving 806 x 75 = 60450 Hz.
    uint32_t u32Lines = pSameSize ? pSameSize->u32Lines : io_st.u32Height + io_st.u32Height / 20;
    if (io_st.bInterlaced)
        u32Lines /= 2;
    io_st.u32Lines = u32Lines;
    io_st.dVFreq = io_st.dRate;
    io_st.u32HFreq = uint32_t(std::lround(u32Lines * io_st.dRate));
    // With no row of this size both flags are false. The vertical sync lines are left at 0,
    // meaning the receiver's own figure.
    io_st.bFlagA = pSameSize && pSameSize->bFlagA;
    io_st.bFlagB = pSameSize && pSameSize->bFlagB;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string& o_strError, const std::string& i_strText)
{
    o_strError = i_strText;
    return false;
}

// "RATE" or "RATE/BITS".
bool ParseAudio(const std::string& i_str, CSignalScenario::T_Signal& io_st)
{
    size_t u32Slash = i_str.find('/');
    // Without a slash the sample size keeps its default of 16 bits. A rate of 0 is refused here;
    // silence is written audio=none, which Parse() handles itself.
    if (u32Slash == std::string::npos)
        return ParseUInt(i_str, 1, CSignalScenario::MAX_AUDIO_RATE, io_st.u32AudioRate);
    return ParseUInt(i_str.substr(0, u32Slash), 1, CSignalScenario::MAX_AUDIO_RATE, io_st.u32AudioRate) &&
           ParseUInt(i_str.substr(u32Slash + 1), CSignalScenario::MIN_AUDIO_BITS, CSignalScenario::MAX_AUDIO_BITS,
                     io_st.u32AudioBits);
}

// "ntsc" or "pal", optionally "unlocked".
bool ParseComposite(const std::vector<std::string>& i_vecTokens, CSignalScenario::T_Signal& o_stSignal,
                    std::string& o_strError)
{
    CSignalScenario::T_Signal st;
    st.bPresent = true;
    for (size_t i = 0; i < i_vecTokens.size(); ++i) {
        const std::string& t = i_vecTokens[i];
        // Position matters: the standard must be the first word and may not come again, so
        // "unlocked pal" and "pal ntsc" both fail.
        if (i == 0 && (t == "ntsc" || t == "pal")) {
            st.bPal = t == "pal";
        } else if (i > 0 && t == "unlocked") {
            st.bUnlocked = true;
        } else {
            o_strError = "bad composite scenario <" + t + "> (ntsc or pal)";
            return false;
        }
    }
    // Size and rate follow from the standard: "pal" gives 720x576 interlaced at 50 fields per
    // second, "ntsc" 720x480 at 60.
    st.bInterlaced = true;
    st.u32Width = 720;
    st.u32Height = st.bPal ? 576 : 480;
    st.dRate = st.bPal ? 50 : 60;
    o_stSignal = st;
    return true;
}
} // namespace

bool CSignalScenario::Parse(E_Kind i_eKind, const std::string& i_strText, T_Signal& o_stSignal, std::string& o_strError,
                            E_Receiver i_eReceiver)
{
    std::vector<std::string> vecTokens;
    // Splitting on whitespace drops leading, trailing and repeated blanks, so a text of blanks
    // alone counts as empty.
    std::istringstream objIn(i_strText);
    for (std::string strToken; objIn >> strToken;)
        vecTokens.push_back(strToken);
    if (vecTokens.empty())
        return Fail(o_strError, "empty scenario");
    // Accepted for every kind, but only as the sole word. In "none hdcp" on a digital input it is
    // read as a timing and refused.
    if (vecTokens.size() == 1 && vecTokens[0] == "none") {
        o_stSignal = T_Signal();
        return true;
    }
    if (i_eKind == KIND_CVBS)
        return ParseComposite(vecTokens, o_stSignal, o_strError);

    // VGA and YPbPr share the analogue path from here on; they differ in the preset table used.
    bool bDigital = i_eKind == KIND_DIGITAL;
    T_Signal st;
    st.bPresent = true;
    st.u32AudioRate = 48000;
    // Kept apart from st because the preset is computed after the loop and would overwrite them.
    T_Signal stGiven; // the analogue values given explicitly
    // These record that a word was given, which the values cannot always show: flags=0,0 looks the
    // same as no flags at all.
    bool bTiming = false, bTotal = false, bClock = false, bHFreq = false, bLines = false, bVFreq = false,
         bFlags = false, bVsync = false;
    for (size_t i = 0; i < vecTokens.size(); ++i) {
        const std::string& t = vecTokens[i];
        size_t u32Eq = t.find('=');
        // A word without '=' is its own key, so the branches below also test u32Eq; a bare "audio"
        // then ends as an unknown word instead of an empty value.
        std::string strKey = u32Eq == std::string::npos ? t : t.substr(0, u32Eq);
        std::string strValue = u32Eq == std::string::npos ? "" : t.substr(u32Eq + 1);
        bool bOk = true;
        // A first word without '=' is taken as the timing unless it is one of the bare options. A
        // timing further along is an unknown word.
        if (i == 0 && u32Eq == std::string::npos && t != "unlocked" && t != "hdcp" && t != "cs") {
            bOk = bTiming = ParseTiming(t, st);
            if (!bOk)
                return Fail(o_strError, "bad timing <" + t + "> (WxHpRATE or WxHiRATE, e.g. 1920x1080p60)");
            continue;
        }
        if (t == "unlocked") {
            st.bUnlocked = true;
        } else if (bDigital && t == "hdcp") {
            st.bHdcp = true;
        } else if (bDigital && t == "cs") {
            st.bAudioCsOnly = true;
        } else if (bDigital && strKey == "audio" && u32Eq != std::string::npos) {
            // The one way to a rate of 0, which stands for no audio.
            if (strValue == "none")
                st.u32AudioRate = 0;
            else
                bOk = ParseAudio(strValue, st);
        } else if (bDigital && strKey == "total" && u32Eq != std::string::npos) {
            // ParseSize() applies a single limit to both numbers, and the width's is the larger,
            // so the lines need their own test.
            bOk = bTotal = ParseSize(strValue, MAX_TOTAL_WIDTH, st.u32TotalWidth, st.u32TotalLines) &&
                           st.u32TotalLines <= MAX_TOTAL_LINES;
        } else if (bDigital && strKey == "clock" && u32Eq != std::string::npos) {
            bOk = bClock = ParseDecimal(strValue, 0.001, MAX_CLOCK_MHZ, st.dClockMHz);
        } else if (!bDigital && strKey == "hfreq" && u32Eq != std::string::npos) {
            bOk = bHFreq = ParseUInt(strValue, MIN_HFREQ, MAX_HFREQ, stGiven.u32HFreq);
        } else if (!bDigital && strKey == "lines" && u32Eq != std::string::npos) {
            bOk = bLines = ParseUInt(strValue, 1, MAX_LINES, stGiven.u32Lines);
        } else if (!bDigital && strKey == "vfreq" && u32Eq != std::string::npos) {
            bOk = bVFreq = ParseDecimal(strValue, MIN_VFREQ, MAX_VFREQ, stGiven.dVFreq);
        } else if (!bDigital && strKey == "vsync" && u32Eq != std::string::npos) {
            // Zero is refused because it already means that the receiver uses its own figure.
            bOk = bVsync = ParseUInt(strValue, 1, MAX_VSYNC, stGiven.u32VsyncLines);
        } else if (!bDigital && (strKey == "flags" || strKey == "pol") && u32Eq != std::string::npos) {
            // Exactly three characters, as in "1,0", which sets the first flag and clears the
            // second.
            bOk = bFlags = strValue.size() == 3 && strValue[1] == ',' && (strValue[0] == '0' || strValue[0] == '1') &&
                           (strValue[2] == '0' || strValue[2] == '1');
            // bOk comes first so that the characters are read only once the length is known to be
            // right.
            stGiven.bFlagA = bOk && strValue[0] == '1';
            stGiven.bFlagB = bOk && strValue[2] == '1';
        } else {
            // Options of the other kind land here too, such as hfreq= on a digital input.
            return Fail(o_strError,
                        "unknown word <" + t + "> for " + (bDigital ? "a digital" : "an analogue") + " input");
        }
        if (!bOk)
            return Fail(o_strError, "bad value in <" + t + ">");
    }

    if (bDigital) {
        if (!bTiming)
            return Fail(o_strError, "a digital input needs a timing first (e.g. 1920x1080p60)");
        if (bTotal) {
            // Equal sizes pass, which means a timing without blanking.
            if (st.u32TotalWidth < st.u32Width || st.u32TotalLines < st.u32Height)
                return Fail(o_strError, "total smaller than the active picture");
        } else {
            DigitalTotals(st);
            // Needed for the estimated totals: a height of 7801 gives 7801 + 390 = 8191 lines,
            // which just fits, while 7802 gives 8192 and is refused.
            if (st.u32TotalWidth > MAX_TOTAL_WIDTH || st.u32TotalLines > MAX_TOTAL_LINES)
                return Fail(o_strError, "picture too large for the receiver");
        }
        // A clock given in the text stands as it is, without comparison to the totals; its range
        // was checked when it was read.
        if (!bClock) {
            // An interlaced rate counts fields, two to a frame. 1920x1080i60 gives 2200 x 1125 x
            // 30 = 74.25 MHz, the progressive timing 148.5 MHz.
            double dFrames = st.bInterlaced ? st.dRate / 2 : st.dRate;
            st.dClockMHz = double(st.u32TotalWidth) * st.u32TotalLines * dFrames / 1e6;
            if (st.dClockMHz > MAX_CLOCK_MHZ)
                return Fail(o_strError, "pixel clock above 500 MHz");
        }
        o_stSignal = st;
        return true;
    }

    // Analogue: a preset, then what is given explicitly.
    if (bTiming) {
        // YPbPr uses the ADV7441 table whichever receiver is passed; the receiver matters for VGA
        // only.
        T_ModeTable stModes = Modes(ANALOGUE_MODES);
        if (i_eKind == KIND_YPBPR)
            stModes = Modes(ADV7441_YPBPR_MODES);
        else if (i_eReceiver == RECEIVER_ADV7441)
            stModes = Modes(ADV7441_VGA_MODES);
        AnaloguePreset(st, stModes);
    } else if (!(bHFreq && bLines && bVFreq))
        return Fail(o_strError, "an analogue input needs a timing or all of hfreq=, lines= and vfreq=");
    // Each given value replaces just its own figure and nothing is recomputed: 1280x720p60 with
    // hfreq=44635 keeps 750 lines and 60 Hz.
    if (bHFreq)
        st.u32HFreq = stGiven.u32HFreq;
    if (bLines)
        st.u32Lines = stGiven.u32Lines;
    if (bVFreq)
        st.dVFreq = stGiven.dVFreq;
    if (bFlags) {
        st.bFlagA = stGiven.bFlagA;
        st.bFlagB = stGiven.bFlagB;
    }
    if (bVsync)
        st.u32VsyncLines = stGiven.u32VsyncLines;
    // Checked after the overrides, since a computed preset can fall outside the limits: VGA
    // 640x480p24 gives 525 x 24 = 12600 Hz, below the 14000 minimum, but adding hfreq=15000 makes
    // it acceptable.
    if (st.u32HFreq < MIN_HFREQ || st.u32HFreq > MAX_HFREQ || st.u32Lines < 1 || st.u32Lines > MAX_LINES ||
        st.dVFreq < MIN_VFREQ || st.dVFreq > MAX_VFREQ)
        return Fail(o_strError, "the analogue timing is outside what the receiver measures");
    // When no timing was given, width, height and rate are still 0 here, so a reader must rely on
    // the measured figures.
    o_stSignal = st;
    return true;
}
