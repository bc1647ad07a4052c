// The MJPEG preview encoder of one capture channel: a third encoder channel
// configured from the channel's MJPEG settings, reloaded on request, and
// the sending path that carries its pictures to the local consumer.
#ifndef ENCODER_MJPEGENCODER_H
#define ENCODER_MJPEGENCODER_H

#include "baselib/ostypes.h"
#include "mpp/venc.h"
#include "mpp/vpss.h"

class CMjpegStreamReadAndSender;

// What decides whether the encoder must be restarted.
struct T_MjpegConfig {
    SInt32 s32RcMode;  // 5 constant bit rate, 6 variable, 8 fixed quality
    SInt32 s32PicSize; // MPP_PIC_SIZE_E
    SInt32 s32FrmRate; // pictures per second
    SInt32 s32BitRate; // kbit/s; 0 for fixed quality
};

class CMjpegEncoder
{
public:
    // Channel index 0 or 1 (the settings hold two channels); the encoder is
    // group and channel 2 x (index + 1).
    explicit CMjpegEncoder(SInt32 i_s32ChnIdx);
    ~CMjpegEncoder();
    CMjpegEncoder(const CMjpegEncoder&) = delete;
    CMjpegEncoder& operator=(const CMjpegEncoder&) = delete;

    void BindVPSS(CVPSS* i_pVpss, VPSS_CHN i_VpssChn);
    void UnBindVPSS(CVPSS* i_pVpss, VPSS_CHN i_VpssChn);
    Bool StartVenc();
    Bool StopVenc();
    // The settings (copied under the parameter table's lock) into the
    // encoder object, for its next start.
    void ConfigVenc();
    void ReadConfig(T_MjpegConfig* o_pstConfig);
    // Reloads the settings file and restarts encoder and sender when the
    // rate-control mode, picture size, frame rate or bit rate changed.
    void UpdateConfig();
    // The sending path must not exist yet (a second start is fatal).
    void StartSender();
    void StopSender();

    CVENC* Venc() { return &m_objVenc; }

private:
    SInt32 m_s32ChnIdx;
    CVENC m_objVenc;
    CMjpegStreamReadAndSender* m_pSendPath;
    T_MjpegConfig m_stConfig;
};

#endif
