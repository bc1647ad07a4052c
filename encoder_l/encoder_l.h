// CEncoder_l: the lite encoder's pipeline controller, one thread that owns
// the capture, encode and send path of one encoder (g_objEncoder_l, ID 0).
// Its thread sets the board up, reads the input switch once, then loops
// once a second: it applies the requests of the local events, rebuilds the
// input side after a reselect, polls the input detector and rebuilds the
// encoders and the streaming when the signal changes, and publishes what it
// runs ("/var/tmpfs/device_info.xml", "/var/tmpfs/streamip", statistics).
//
// Other threads touch it only through the request flags, each under its
// own recursive mutex (reselect and MJPEG under m_objReselectMutex, audio
// under m_objAudioMutex, output under m_objReoutputMutex), and through
// RequestFrame, which holds m_objSenderMutex as every creation and deletion
// of the read-and-sender does. The loop takes the mutexes one after the
// other; only m_objSenderMutex and m_objDetectMutex are taken inside the
// reselect and detection steps.
//
// Sources by role: encoder_l.cpp (object, thread body, rebuilds, status),
// encoder_l_input.cpp (board set-up and input switch), encoder_l_venc.cpp
// (rate-control set-up).
#ifndef ENCODER_L_ENCODER_L_H
#define ENCODER_L_ENCODER_L_H

#include "baselib/devicetypes.h"
#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vpss.h"

#include "encoder/mjpegencoder.h"

class CInputDetector;
class CStreamReadAndSender;
struct C7441Info;

// Board models of -t (g_eTXDeviceType), the lite encoder's names for them.
enum : UInt32 {
    LITE_MODEL_CORVAN = TX_DEVICE_CORVAN,
    LITE_MODEL_CORVEL = TX_DEVICE_CORVEL,
    LITE_MODEL_MERION = TX_DEVICE_MERION,
    LITE_MODEL_MERISK = TX_DEVICE_MERISK,
    LITE_MODEL_NONE = TX_DEVICE_NONE,
};

// Source codes: the values of the "source_select" setting.
enum : SInt32 {
    LITE_SRC_HDMI1 = 1,
    LITE_SRC_HDMI2 = 2,
    LITE_SRC_VGA1 = 100,
    LITE_SRC_CVBS1 = 200,
    LITE_SRC_DVID1 = 300,
    LITE_SRC_YPBPR1 = 400,
    LITE_SRC_NONE = 801, // a "source_select" text that names no source
};

// SoC registers of the input switch, the EDID memory's lines and the audio
// source. GPIO data addresses are masked: the address selects one bit, a
// read returns only that bit in its place, a write changes only that bit.
enum : UInt32 {
    LITE_REG_GPIO6_0_MUX = 0x200F0068,
    LITE_REG_GPIO6_1_MUX = 0x200F006C,
    LITE_REG_GPIO6_2_MUX = 0x200F0070,
    LITE_REG_GPIO6_0 = 0x201B0004, // input switch, bit 0
    LITE_REG_GPIO6_1 = 0x201B0008, // input switch, bit 1
    LITE_REG_GPIO6_2 = 0x201B0010, // input switch, bit 2
    LITE_REG_GPIO2_1_MUX = 0x200F0088,
    LITE_REG_GPIO2_2_MUX = 0x200F008C,
    LITE_REG_GPIO2_DIR = 0x20170400,
    LITE_REG_GPIO2_1 = 0x20170008,
    LITE_REG_GPIO2_2 = 0x20170010,
    LITE_REG_GPIO1_0_MUX = 0x200F00B8,
    LITE_REG_GPIO1_1_MUX = 0x200F00BC,
    LITE_REG_GPIO1_3_MUX = 0x200F00C4,
    LITE_REG_GPIO1_DIR = 0x20160400,
    LITE_REG_GPIO1_0 = 0x20160004, // audio source: 0 HDMI audio, 1 line input
    LITE_REG_GPIO8_2_MUX = 0x200F0038,
    LITE_REG_GPIO8_DIR = 0x201D0400,
};

#define LITE_STREAMIP_FILE "/var/tmpfs/streamip"

class CEncoder_l : public CThread
{
public:
    // Processing channels of the encode path.
    enum { VPSS_CHN_MAIN = 0, VPSS_CHN_PREVIEW = 1, VPSS_CHN_MJPEG = 3 };

    // Only IDs 0 and 1 (asserted). The thread is not started.
    explicit CEncoder_l(SInt32 i_s32EncoderID);
    // Does not tear the pipeline down: Entry does when it ends.
    ~CEncoder_l() override;

    void Entry() override;

    // Special-frame task: an IDR picture from the running read-and-sender.
    void RequestFrame();
    // Local events.
    void RequestReoutput();
    void RequestReselect();
    void RequestMjpegSet();
    void RequestAdjustAudio();
    Bool IsReoutputRequested();

    // Tears the whole pipeline down; true.
    Bool StopEncode();

    // One-time board set-up; false without "/dev/i2c-0" or when the
    // processing group does not start.
    Bool StartWork();
    // Reads the input switch of the model into m_s32InputSrc and, for
    // models 8, 10 and 11, sets the I/O lines up.
    void GetInputSrc(UInt32 i_u32Model);
    // The code of this encoder's "source_select" text (LITE_SRC_NONE when
    // it names none).
    SInt32 GetSelectedSource();
    // Stores the name of the code as "source_select" in the parameter file
    // (no key for a code without a name; the file is saved either way).
    void SaveSourceSelect(SInt32 i_s32Src);
    // Encoder attributes from the settings and, when given, the input.
    void LoadVencConfig(const C7441Info* i_pstInfo);
    // The running stream's addresses, rate control and source into the
    // device information and LITE_STREAMIP_FILE (nothing without a device
    // information file to update).
    void WriteStatusFiles();

    // The name of a code in the change log ("unknown" without one).
    static const char* ChangeLogName(SInt32 i_s32Src);
    // The "source_select" name of a code, null without one.
    static const char* SourceName(SInt32 i_s32Src);

    SInt32 m_s32EncoderID;
    CAI m_objAI;
    CVI m_objVI;
    CVPSS m_objVPSS;
    CVENC m_objVenc;
    CVENC m_objPreviewVenc;
    CMjpegEncoder m_objMjpegEncoder;
    CAO m_objAO;
    // The line outputs handed to the read-and-sender: the local output and
    // no second one.
    CAO* m_apAO[2];
    CMutex m_objSenderMutex;
    CStreamReadAndSender* m_pStreamSender; // under m_objSenderMutex
    CInputDetector* m_pInputDetector;
    Bool m_bReselect; // under m_objReselectMutex
    CMutex m_objReselectMutex;
    CMutex m_objDetectMutex;
    Bool m_bReoutput; // under m_objReoutputMutex; stored, never consumed
    CMutex m_objReoutputMutex;
    SInt32 m_s32InputSrc;
    Bool m_bMjpegSet; // under m_objReselectMutex
    Bool m_bUpdateEdid;
    Bool m_bAdjustAudio; // under m_objAudioMutex
    CMutex m_objAudioMutex;

private:
    // One pass's steps.
    void RebuildInput();
    void DetectStep();
    void AdjustAudio();
    // Detector of m_s32InputSrc for the model, with the interface mode put
    // into the video input; may replace m_s32InputSrc by the fallback.
    void BuildDetector(Bool i_bHdcp);
    // Output side after a change the detector reported.
    void RebuildOutput(const C7441Info& i_stInfo, Bool i_bHdcpStatus);
    void PublishStatus(const C7441Info& i_stInfo);
    // Stops and deletes the read-and-sender under m_objSenderMutex.
    void DeleteStreamSender();
    void UnbindInput();

    // Across passes: what the last rebuild switched on.
    Bool m_bMainStreamOn;
    Bool m_bPureAudioOn;
    // The video input is bound to the processing group; the group's
    // encoders are bound (the bind helpers stop the process on a refused
    // unbind, so only what was bound is unbound).
    Bool m_bViBound;
    Bool m_bVencBound;
};

extern CEncoder_l g_objEncoder_l;

#endif
