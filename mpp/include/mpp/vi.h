// Video input wrapper: one capture channel and the capture device (port)
// that feeds it. The owner writes the detected scan mode, norm and picture
// size into the members, then starts; it stops before changing them.
#ifndef MPP_VI_H
#define MPP_VI_H

#include "mpp/mpp.h"

// Input layout of the board: only the last two values are read, the number
// of input channel pairs placed in memory zones and the channel step
// between them (also the channel of the encoder-recorder's second input).
typedef struct {
    SInt32 s32ViDevCnt;
    SInt32 s32ViDevInterval;
    SInt32 s32ViChnPairCnt;
    SInt32 s32ViChnInterval;
} T_ViParam;

extern T_ViParam g_stViParam;

class CVI : public CMPP
{
public:
    CVI();
    explicit CVI(SInt32 i_s32ViChn);

    // Device m_ViChn / 2, then the channel. Nothing is undone on failure:
    // the owner's next Stop disables both.
    Bool Start();
    // The channel, then whatever happened the device; true when both stopped.
    Bool Stop();

    // Sets the device's attributes for an interface mode and scan mode
    // and enables it; uses only its arguments.
    Bool StartVIDev(SInt32 i_s32ViDev, SInt32 i_s32IntfMode, SInt32 i_s32ScanMode);
    // Sets the channel's attributes from m_Norm, m_PicSize and m_CapSel and
    // enables it.
    Bool StartVIChn(SInt32 i_s32ViChn);
    Bool StopVIChn(SInt32 i_s32ViChn);
    Bool StopVIDev(SInt32 i_s32ViDev);

    // Places the input channels in the memory zones: for each pair k,
    // channels k × step and k × step + 16, in the zone of k's parity.
    static Bool SetMemConfig();

    SInt32 m_ViChn;
    SInt32 m_IntfMode;
    SInt32 m_ScanMode;
    VIDEO_NORM_E m_Norm;
    MPP_PIC_SIZE_E m_PicSize;
    SInt32 m_CapSel;
};

#endif
