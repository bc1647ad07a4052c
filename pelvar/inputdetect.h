// Input detection of the encoder-recorder: for the selected input the encode
// controller makes one detector (an HDMI port or the VGA input of the
// ADV7844 receivers), initialises the port through it once and polls it on
// every pass: Detect measures the input, GetInputInfo hands over the capture
// attributes. The detectors keep the input keys of the status file
// "/var/tmpfs/device_info.xml" current.
#ifndef PELVAR_INPUTDETECT_H
#define PELVAR_INPUTDETECT_H

#include <functional>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

// Capture attributes of the selected input.
struct T_InputInfo {
    UInt32 u32PicSize;    // MPP_PIC_SIZE_E code; 33 unknown
    UInt32 u32VideoNorm;  // 0 for 576-line standards, 1 for the others, 3 unknown
    UInt32 u32Scan;       // 1 progressive, 0 interlaced, 2 unknown
    UInt32 u32AudioRate;  // usable HDMI audio's rate (48000; the HDCP build also 44100, 32000), else 48001
    UInt32 u32BitWidth;   // 1 = 16 bit, 3 unknown
    UInt8 u8VideoChanged; // set by Detect, cleared by GetInputInfo
    UInt8 u8AudioChanged;
    UInt8 u8VideoValid;  // the standard is known to the conversion
    UInt8 u8AudioValid;  // the audio rate is usable
    UInt32 u32FrameRate; // frames (fields when interlaced) per second; 0 unknown
};

// Kinds of standard codes ConvertTiming takes.
enum { INPUT_KIND_HDMI = 1, INPUT_KIND_VGA = 2 };

class CInputDetect
{
public:
    explicit CInputDetect(SInt32 i_s32Port);
    virtual ~CInputDetect();
    CInputDetect(const CInputDetect&) = delete;
    CInputDetect& operator=(const CInputDetect&) = delete;

    // True when the port was initialised; the status keys are written either way.
    virtual Bool Initialize(Bool i_bReset) = 0;
    // Always 1; the effects are in m_stInfo and the status file.
    virtual SInt32 Detect() = 0;
    virtual Bool GetHDCPStatus();
    virtual Bool IsClockPresent() = 0;

    // Copies the attributes, clears the change flags; true when either was set.
    Bool GetInputInfo(T_InputInfo* o_pstInfo);

    // Fills picture size, norm, scan, frame rate, audio rate, bit-width code
    // and both valid flags of o_pstInfo for a standard code of i_s32Kind
    // (1 HDMI, 2 VGA); the change flags are left alone.
    static void ConvertTiming(SInt32 i_s32Kind, SInt32 i_s32Code, SInt32 i_s32Unused, UInt32 i_u32RateCode,
                              UInt32 i_u32Bits, T_InputInfo* o_pstInfo);

    SInt32 m_s32Port;          // receiver port 0-7
    SInt32 m_s32Std;           // last standard code; -1 initially and without signal
    UInt32 m_u32AudioRateCode; // last HDMI sample-rate code (kHz); 0 initially
    UInt32 m_u32AudioBitWidth;
    T_InputInfo m_stInfo; // under m_objMutex
    CMutex m_objMutex;
    UInt8 m_bIsVGA;      // set by the creator for a VGA detector
    UInt8 m_bHDCPEnable; // written to the receiver by the HDCP build only

protected:
    // Initialize of both kinds: opens the bus, pulses the receivers' reset
    // line when asked, resets and initialises the chip, runs i_pfnInit for
    // the input kind (true when the port is ready), and writes the six
    // status keys with the given selections.
    Bool InitializePort(Bool i_bReset, const std::function<Bool(int fd, int port)>& i_fnInit, const char* i_pszViSelect,
                        const char* i_pszAiSelect);
    // Sets keys of the status file's section and saves it, when it loads.
    static void WriteStatus(const char* const (*i_apszKeyValues)[2], UInt32 i_u32Count);
};

#endif
