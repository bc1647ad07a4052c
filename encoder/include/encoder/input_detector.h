// Input detectors of the lite encoder: one class per input of its ADV7441
// (HDMI, DVI-D, VGA, YPbPr, CVBS). A detector sets the chip up for its input,
// loads the EDID the source reads, measures the video standard (and the HDMI
// audio rate) on each Detect, sets the chip up again when the standard
// changes, and condenses what it found into a C7441Info that the pipeline
// controller turns into capture, encoder and audio settings. The detectors
// keep the input keys of "/var/tmpfs/device_info.xml" current.
//
// The controller drives a detector from its own loop (Initialize once, then
// Detect, GetHDCPStatus and GetInfo on each pass); Entry is the body for a
// detector run as a thread of its own. Every Initialize, Detect and
// GetHDCPStatus opens "/dev/i2c-0" for itself and closes it again.
#ifndef ENCODER_INPUT_DETECTOR_H
#define ENCODER_INPUT_DETECTOR_H

#include <functional>
#include <initializer_list>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "mpp/mpp_glofun.h"

#include "hi_audio_types.h"
#include "hi_common_types.h"
#include "mpi_vi.h"

// The codes of a record that describes nothing: the SDK's "no value" codes
// of each field (its "auto" scan code stands for no scan mode here), and
// 48001 Hz for no usable audio.
enum : UInt32 {
    INPUT_NO_SAMPLE_RATE = 48001,
};
constexpr VIDEO_NORM_E INPUT_NO_NORM = VIDEO_ENCODING_MODE_BUTT;
constexpr VI_SCAN_MODE_E INPUT_NO_SCAN = VI_SCAN_AUTO;
constexpr AUDIO_BIT_WIDTH_E INPUT_NO_BIT_WIDTH = AUDIO_BIT_WIDTH_BUTT;

// What the captured input carries: seven 32-bit words, the four flags
// sharing the sixth. A fresh record is {33, 3, 2, 48001, 1, 0, 0}.
struct C7441Info {
    MPP_PIC_SIZE_E enPicSize = MPP_PIC_BUTT;
    VIDEO_NORM_E enNorm = INPUT_NO_NORM;
    VI_SCAN_MODE_E enScanMode = INPUT_NO_SCAN;
    UInt32 u32SampleRate = INPUT_NO_SAMPLE_RATE;
    AUDIO_BIT_WIDTH_E enBitWidth = AUDIO_BIT_WIDTH_16;
    UInt8 bVideoChanged = 0; // set by Detect, cleared by GetInfo
    UInt8 bAudioChanged = 0; // set by Detect, cleared by GetInfo
    UInt8 bVideoValid = 0;   // enPicSize describes a capturable picture
    UInt8 bAudioValid = 0;   // u32SampleRate is a usable rate
    UInt32 u32FrameRate = 0; // frames (fields when interlaced) per second, 0 without a picture
};
static_assert(sizeof(C7441Info) == 7 * sizeof(UInt32), "C7441Info is seven 32-bit words");

class CInputDetector : public CThread
{
public:
    // i_u32ChipNo is the driver's chip number: 0 or 1 the HDMI port A or B of
    // the chip at the primary addresses, 2 or 3 those of a chip at the
    // alternate ones. The thread is not started.
    explicit CInputDetector(UInt32 i_u32ChipNo);
    ~CInputDetector() override;

    // While the stop request is not set: Detect every 100 ms, once
    // Initialize(true) has succeeded. Each detector supplies this body.
    void Entry() override = 0;
    // Sets the chip up for the input and, where the device type asks for it,
    // loads the EDID; true when the chip took the set-up.
    virtual Bool Initialize(bool i_bUpdateEdid) = 0;
    // One measurement pass; always true.
    virtual Bool Detect() = 0;
    // Whether the source's picture is HDCP-encrypted; false for inputs without HDCP.
    virtual Bool GetHDCPStatus();

    // Copies the record and clears the detector's change flags; true when
    // the copy has either set.
    Bool GetInfo(C7441Info* o_pstInfo);

    // Fills every field of o_pstInfo but the two change flags from an input
    // type of the driver (ADV7441_INPUT_*), its standard code, the audio
    // rate in Hz and bit width in bits. The first and fourth arguments are
    // not used.
    static void ConvertTiming(UInt32 i_u32Unused, UInt32 i_u32Type, UInt32 i_u32Std, UInt32 i_u32Unused2,
                              UInt32 i_u32SampleRate, UInt32 i_u32BitWidth, C7441Info* o_pstInfo);

protected:
    // A driver call of the chip set-up (bus descriptor, chip number), and
    // what is logged when it fails.
    struct T_InitStep {
        std::function<int(int, unsigned int)> fnCall;
        const char* pszFailed;
    };
    // How the EDID gets into the EDID memory.
    enum E_EdidLoad { EDID_NONE, EDID_INIT, EDID_WRITE, EDID_PROTECTED };
    struct T_Edid {
        E_EdidLoad eLoad;
        const unsigned char* pTable;
    };
    // The device types whose EDID handling is the same.
    enum E_EdidBoards { BOARDS_861_EVERY_TIME, BOARDS_PROTECTED, BOARDS_OWN_TABLES };
    static E_EdidBoards EdidBoards();

    // Initialize of every input: reset, pause, the input's steps, the EDID
    // step (i_fnEdid gives it, called only when the steps went well; empty
    // for inputs without an EDID), then the status keys with the input's
    // "vi_select" name and i_pszAiSelect.
    Bool InitializeInput(UInt32 i_u32PauseMs, std::initializer_list<T_InitStep> i_lstSteps,
                         const std::function<T_Edid()>& i_fnEdid, const char* const (&i_apszViSelect)[4],
                         const char* i_pszAiSelect);
    // Detect of VGA and YPbPr: up to three reads while there is no signal.
    void DetectAnalogue(int (*i_fnGet)(int, unsigned int, int*), const char* i_pszGetFailed,
                        const char* (*i_fnName)(int), int (*i_fnSet)(int, unsigned int, int), UInt32 i_u32Type);
    // VGA, YPbPr and CVBS on a new code: log, keep, set the chip up
    // (i_fnSet may be null), convert, flag and publish.
    void ApplyAnalogueChange(int i_s32Fd, SInt32 i_s32Std, const char* (*i_fnName)(int),
                             int (*i_fnSet)(int, unsigned int, int), UInt32 i_u32Type);
    // DVI-D and HDMI: up to three attempts while the chip sees a signal;
    // the code, or -1 (bVideoValid then cleared).
    SInt32 SearchDigital(int i_s32Fd, int (*i_fnGet)(int, unsigned int, int*));
    // The change log line of the standard; keeps the new code.
    void TakeStd(SInt32 i_s32Std, const char* (*i_fnName)(int));
    // GetHDCPStatus of the inputs that carry HDCP.
    Bool ReadHdcpStatus();
    // The common thread body.
    void RunDetection();
    // "/dev/i2c-0" opened read-write; -1 after the failure text went to the
    // log (i_bLog) or to standard error.
    static int OpenBus(bool i_bLog);

    UInt32 m_u32ChipNo;
    SInt32 m_s32LastStd;        // the code of the last Detect, -1 at first
    UInt32 m_u32LastSampleRate; // HDMI audio rate of the last Detect, 0 at first
    C7441Info m_stInfo;         // under m_objMutex
    CMutex m_objMutex;

private:
    // 1 loaded, 0 failed, -1 failed inside the protected write (the status
    // keys are then left alone).
    int LoadEdid(int i_s32Fd, const T_Edid& i_stEdid);
};

class CHDMIInputDetector : public CInputDetector
{
public:
    CHDMIInputDetector(UInt32 i_u32ChipNo, Bool i_bHdcpEnable);
    ~CHDMIInputDetector() override;
    void Entry() override;
    Bool Initialize(bool i_bUpdateEdid) override;
    Bool Detect() override;
    Bool GetHDCPStatus() override;

    Bool m_bHdcpEnable; // written to the chip by Initialize

private:
    // Up to three readings of the audio rate; the last one. io_bReinit is
    // set when the audio set-up was written again for want of audio.
    UInt32 MeasureAudio(int i_s32Fd, bool& io_bReinit);
};

class CDVIDInputDetector : public CInputDetector
{
public:
    CDVIDInputDetector(UInt32 i_u32ChipNo, Bool i_bHdcpEnable);
    ~CDVIDInputDetector() override;
    void Entry() override;
    Bool Initialize(bool i_bUpdateEdid) override;
    Bool Detect() override;
    Bool GetHDCPStatus() override;

    Bool m_bHdcpEnable; // written to the chip by Initialize
};

class CVGAInputDetector : public CInputDetector
{
public:
    explicit CVGAInputDetector(UInt32 i_u32ChipNo);
    ~CVGAInputDetector() override;
    void Entry() override;
    Bool Initialize(bool i_bUpdateEdid) override;
    Bool Detect() override;
};

class CCVBSInputDetector : public CInputDetector
{
public:
    explicit CCVBSInputDetector(UInt32 i_u32ChipNo);
    ~CCVBSInputDetector() override;
    void Entry() override;
    Bool Initialize(bool i_bUpdateEdid) override;
    Bool Detect() override;
};

class CYPbPrInputDetector : public CInputDetector
{
public:
    explicit CYPbPrInputDetector(UInt32 i_u32ChipNo);
    ~CYPbPrInputDetector() override;
    void Entry() override;
    Bool Initialize(bool i_bUpdateEdid) override;
    Bool Detect() override;
};

#endif
