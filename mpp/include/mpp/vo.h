// Video output wrapper. Static operations set up and tear down an output
// device (interface, timing, display buffers, video layer) and translate
// between output timings, their size and rate, and their names; an object
// is one channel (window) on one device.
//
// Threads: a channel's owner starts and stops it while a stream's receiver
// may set its display rate; the channel lock makes each of Start, Stop and
// the rate setters one step, so a rate set while the channel restarts is
// neither lost nor applied to a disabled channel.
#ifndef MPP_VO_H
#define MPP_VO_H

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

#include "mpi_vo.h"

class CVO
{
public:
    enum { VO_SYNC_COUNT = 25 };
    // Rows {width, height, frame rate} and names of the output timings,
    // indexed by VO_INTF_SYNC_E; the last row (24) is "NO_SUPPORT".
    static const UInt32 s_u32VOIntfWHFTable[VO_SYNC_COUNT][3];
    static const char* const s_u32VOIntfDescTable[VO_SYNC_COUNT];

    CVO();
    CVO(VO_DEV i_VoDev, VO_CHN i_VoChn);
    CVO(const CVO&) = delete;
    CVO& operator=(const CVO&) = delete;

    // Interface type and timing, display buffers, then the video layer at
    // the timing's size (i_u32LayerFrmRate 0: the timing's rate). Stops at
    // the first failing step without undoing the earlier ones.
    static Bool StartDev(VO_DEV i_VoDev, UInt32 i_u32IntfType, VO_INTF_SYNC_E i_enIntfSync, UInt32 i_u32DispBufLen,
                         Bool i_bDoubleFrame, UInt32 i_u32LayerFrmRate);
    static void StopDev(VO_DEV i_VoDev);
    // Bracket a batch of channel changes; a refusal is fatal.
    static void SetAttrBegin(VO_DEV i_VoDev);
    static void SetAttrEnd(VO_DEV i_VoDev);

    static Bool GetVOWH(VO_INTF_SYNC_E i_enIntfSync, UInt32* o_pu32Width, UInt32* o_pu32Height,
                        UInt32* o_pu32FrameRate);
    static VO_INTF_SYNC_E GetIntfSyncByWHF(UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32FrameRate);
    static const char* GetIntfSyncName(VO_INTF_SYNC_E i_enIntfSync);
    static VO_INTF_SYNC_E GetIntfSyncByName(const char* i_pszName);

    // Places a device's buffers in a memory zone (null: the default zone).
    static Bool SetMemConfig(VO_DEV i_VoDev, const char* i_pszZone);

    Bool Start();
    Bool Stop();
    Bool StartChn(VO_CHN i_VoChn);
    Bool StopChn(VO_CHN i_VoChn);

    void SetPriority(UInt32 i_u32Priority) { m_u32Priority = i_u32Priority; }
    void SetDoubleFrame(Bool i_bDoubleFrame) { m_bDoubleFrame = i_bDoubleFrame ? 1 : 0; }
    void SetLayerFrmRate(UInt32 i_u32Rate) { m_u32LayerFrmRate = i_u32Rate; }
    Bool SetVoChnAttr(UInt32 i_u32Priority, const RECT_S* i_pstRect);
    // Applied at once on a started channel, else at the next start.
    void SetSourceFrameRate(SInt32 i_s32Rate);
    void SetDispFrameRate(SInt32 i_s32Rate);
    void ClearChnBuf();
    Bool ClearChnBufAll();

    VO_DEV m_VoDev;
    VO_CHN m_VoChn;
    RECT_S m_stRect;
    // The rate and the started flag change under m_objChnMutex.
    SInt32 m_s32SrcFrmRate;
    UInt32 m_u32Priority;
    Bool m_bStarted;
    Bool m_bDoubleFrame;
    UInt32 m_u32LayerFrmRate;
    CMutex m_objChnMutex;
};

#endif
