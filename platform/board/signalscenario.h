// What a source puts on one board input, as text in the board file
// ("signal.hdmi1" = "1920x1080p60 audio=44100 hdcp") and resolved into the
// numbers a receiver chip measures. Every receiver chip model computes its
// status and measurement registers from these, so one scenario text drives
// whichever chip sits behind the input.
//
// Digital inputs (HDMI, DisplayPort, HDBaseT):
//   TIMING [audio=RATE[/BITS]|audio=none] [cs] [hdcp] [unlocked] [total=WxH]
//   [clock=MHZ]
// Analogue inputs (VGA, YPbPr):
//   [TIMING] [hfreq=HZ] [lines=N] [vfreq=HZ] [flags=A,B|pol=H,V] [vsync=N]
//   [unlocked]   (TIMING, or all three of hfreq, lines and vfreq)
// Composite inputs: ntsc | pal [unlocked]
// Any kind: "none" (no source).
//
// TIMING is WxHpR (progressive, R frames/s) or WxHiR (interlaced, R fields/s,
// H the frame's height); R may have decimals. A digital timing takes its
// totals from the receiver's usual timing of that size, scan and rate
// (CSignalScenario's table), else from the first usual timing of that size
// and scan, else the active size plus a quarter in width and a twentieth in
// height; the pixel clock is total width x total lines x frames per second.
// An analogue timing takes the usual VGA mode of that size and rate
// (horizontal frequency, lines per field, sync polarity flags), else the
// lines of the first usual mode of that size (or the height plus a twentieth)
// times the rate; a YPbPr timing takes the usual component mode likewise.
// The usual analogue modes are those of the board's receiver (E_Receiver):
// the middle of each row of its driver's tables. Audio defaults to 48000 Hz
// with 16-bit samples; "cs": the source announces the rate only in the
// channel status, not in its audio infoframe. flags= and pol= are the two
// sync polarity bits (1: positive); vsync= the lines of vertical sync. "unlocked": the receiver sees
// the source but cannot lock (digital), or its sync measurement is not valid
// (analogue).
#ifndef PLATFORM_BOARD_SIGNALSCENARIO_H
#define PLATFORM_BOARD_SIGNALSCENARIO_H

#include <cstdint>
#include <string>

class CSignalScenario
{
public:
    enum E_Kind { KIND_DIGITAL, KIND_ANALOGUE, KIND_YPBPR, KIND_CVBS };
    // Whose usual timings a timing name stands for.
    enum E_Receiver { RECEIVER_ADV7844, RECEIVER_ADV7441 };

    // Everything resolved; only the fields of the input's kind are used.
    struct T_Signal {
        bool bPresent = false; // false: "none"
        bool bUnlocked = false;
        // Digital.
        uint32_t u32Width = 0;
        uint32_t u32Height = 0; // frame height, both fields of an interlaced frame
        bool bInterlaced = false;
        double dRate = 0; // frames (progressive) or fields (interlaced) per second
        uint32_t u32TotalWidth = 0;
        uint32_t u32TotalLines = 0; // per frame
        double dClockMHz = 0;
        uint32_t u32AudioRate = 0; // Hz, 0: no audio
        uint32_t u32AudioBits = 16;
        bool bAudioCsOnly = false; // rate in the channel status only
        bool bHdcp = false;
        // Analogue.
        uint32_t u32HFreq = 0; // Hz
        uint32_t u32Lines = 0; // lines per field
        double dVFreq = 0;     // Hz
        bool bFlagA = false;
        bool bFlagB = false;
        uint32_t u32VsyncLines = 0; // 0: the receiver's own figure
        // Composite.
        bool bPal = false;
    };

    // Limits of what the receivers can report.
    enum : uint32_t {
        MAX_ACTIVE = 8191,
        MAX_TOTAL_WIDTH = 16383,
        MAX_TOTAL_LINES = 8191,
        MIN_HFREQ = 14000,
        MAX_HFREQ = 1000000,
        MAX_LINES = 2047,
        MAX_AUDIO_RATE = 768000,
        MIN_AUDIO_BITS = 16,
        MAX_AUDIO_BITS = 24,
        MAX_VSYNC = 31,
    };
    static constexpr double MAX_CLOCK_MHZ = 500.0;
    static constexpr double MAX_RATE = 240.0;
    static constexpr double MIN_VFREQ = 14.0;
    static constexpr double MAX_VFREQ = 500.0;

    // Parses i_strText for an input of kind i_eKind. On failure returns
    // false with a message in o_strError and leaves o_stSignal alone.
    static bool Parse(E_Kind i_eKind, const std::string& i_strText, T_Signal& o_stSignal, std::string& o_strError,
                      E_Receiver i_eReceiver = RECEIVER_ADV7844);
};

#endif
