// Base of every stream sender: the UDP socket towards one destination
// (joined and kept alive with IGMP reports when it is a group), the picture
// size the frame headers announce, the packet sequence and the IDR-requested
// mark. Derived senders decide how a frame is cut into datagrams.
//
// Results of the stream layer: 0 success, 10000 failure or not supported,
// 10001 missing argument, 10005 TS muxer failure.
#ifndef ENCODER_STREAMSENDER_H
#define ENCODER_STREAMSENDER_H

#include <atomic>

#include "baselib/igmpreporter.h"
#include "baselib/ostypes.h"
#include "baselib/udpsocket.h"

#include "common/avframe.h"

#include "mpi_venc.h"

enum {
    STREAM_OK = 0,
    STREAM_ERR_FAILED = 10000,
    STREAM_ERR_NO_ARG = 10001,
    STREAM_ERR_TSMUX = 10005,
};

// One encoded video frame as the video read task hands it to a sender.
struct T_VideoFrameDesc {
    UInt64 u64Reserved;
    SInt32 s32GopLen; // from CGOPCalc::Calc; 0 without a pack array
    SInt32 s32GopPos;
    UInt32 au32Reserved[2];
    VENC_STREAM_S* pstStream; // the encoder's packs of this frame
    UInt32 u32Reserved;
    UInt8 au8Reserved[2];
    UInt8 u8FrameRate;    // the encoder channel's target frame rate
    UInt8 u8SrcProtected; // non-zero for an HDCP-protected source
    UInt32 u32Reserved2;
};

class CStreamSender
{
public:
    CStreamSender();
    virtual ~CStreamSender();
    CStreamSender(const CStreamSender&) = delete;
    CStreamSender& operator=(const CStreamSender&) = delete;

    // Base: not supported (10000).
    virtual SInt32 SendAudioFrame(SInt32 i_s32ChnIdx, T_AudioFrm* i_pFrame);
    virtual SInt32 SendVideoFrame(SInt32 i_s32ChnIdx, T_VideoFrameDesc* i_pFrame);
    virtual void Stop();
    // Addresses in host order. Opens, binds and (for a group) joins; ends
    // the process when the selected interface has no address.
    virtual SInt32 InitSender(UInt32 i_u32DestAddr, UInt16 i_u16DestPort, SInt32 i_s32PicSize, SInt32 i_s32Norm,
                              Bool i_bEnable, Bool i_bSpare);
    // Marks the next datagram built and asks the main encoder channel (0)
    // for an IDR picture, whatever this sender carries. Any thread.
    virtual void RequestIDR();

    // One datagram to the destination; 0 without sending while disabled.
    SInt32 SendData(const void* i_pData, UInt32 i_u32Len);
    // Any thread.
    void SetSendEnable(Bool i_bEnable) { m_bSendEnable.store(i_bEnable); }
    // One IGMP report for a group destination; nothing for unicast.
    void SendIGMPReport();

protected:
    // True exactly once per request: for the packetiser that builds the
    // next datagram.
    Bool TakeIDRRequest() { return m_u16IDRRequested.exchange(0) != 0 ? TRUE : FALSE; }
    // Video and audio of one raw sender may come from two threads.
    UInt16 NextPacketSeq() { return m_u16PacketSeq.fetch_add(1); }
    Bool IsMulticastDest() const;

    UInt16 m_u16Width;
    UInt16 m_u16Height;
    std::atomic<UInt16> m_u16PacketSeq;
    std::atomic<UInt16> m_u16IDRRequested;
    CUDPSocket m_objDataSocket;
    CIGMPReporter m_objIGMPReporter;
    UInt32 m_u32LocalAddr;
    UInt32 m_u32DestAddr;
    UInt16 m_u16DestPort;
    SInt32 m_s32PicSize;
    SInt32 m_s32Norm;
    std::atomic<Bool> m_bSendEnable;
};

#endif
