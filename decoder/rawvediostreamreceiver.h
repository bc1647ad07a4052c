// CRawVedioStreamReceiver: rebuilds video frames from the encoders' raw
// packets (each datagram one piece of one frame) and hands each finished
// frame to the window's stream writer. It sits behind the window's
// CAutoDetectStreamHandler.
//
// Two packet layouts are read, tried in this order:
//   - the frame information header (common/frameinfoheader.h), as the
//     encoders send it today;
//   - the older layout that starts with AA BB CC DD
//     (common/rawpacketheader.h): no frame rate, no switch mark.
// A datagram that starts with neither header is taken whole as payload.
//
// The receiver also carries out the decoder's side of a source switch:
// while one is pending it drops video until the special I-frame arrives or
// "vw_rxtimeout" passes (CheckPendingSwitch).
//
// Threads: every call comes from the task thread of the receiver that owns
// the handler.
#ifndef DECODER_RAWVEDIOSTREAMRECEIVER_H
#define DECODER_RAWVEDIOSTREAMRECEIVER_H

#include <atomic>

#include "common/dynamicbuf.h"

#include "decoder/streamdatahandler.h"

// Fields of one packet as the two layout readers give them.
struct T_RawVideoPacket {
    UInt32 u32DataType;
    UInt32 u32LastPacket;
    UInt16 u16Width;
    UInt16 u16Height;
    UInt8 u8ClearVoMark;
    UInt8 u8ClearVoSeq;
    UInt64 u64PTS;     // microseconds
    UInt8 u8FrameRate; // 60 unless a frame information header gives it
    UInt8 u8SwitchMark;
    UInt8 u8HdcpFlag;  // 1: protected source (the older layout never is)
    UInt8* pu8Payload; // null: none
    UInt32 u32PayloadLen;
};

class CRawVedioStreamReceiver : public CStreamDataHandler
{
public:
    enum : UInt32 {
        MAX_FRAME_LEN = 0x500000, // 5 MiB: a larger frame is cut, a larger payload dropped
    };

    CRawVedioStreamReceiver();
    ~CRawVedioStreamReceiver() override;

    void InputData(UInt8* i_pData, UInt32 i_u32Len) override;
    // Counts the silent second on the stream writer.
    void OnStreamTimeout() override;

    // The layout readers; both fill io_pstPacket (defaults kept where the
    // layout says nothing). ParseFrameInfoHeader: true for an accepted
    // header. ParseRawFrameHeader: the length of the header read, 0 when
    // the datagram does not start with AA BB CC DD (then it is all
    // payload), -1 when it is shorter than its own header (dropped).
    Bool ParseFrameInfoHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawVideoPacket* io_pstPacket);
    SInt32 ParseRawFrameHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawVideoPacket* io_pstPacket);
    // Hands the frame under assembly to the stream writer (nothing when it
    // is empty); the writer copies what it keeps.
    void OutputVideoFrame();
    // Empties the frame under assembly; the buffer keeps its size.
    void ResetFrame();

    // Data type of a packet to the writer's frame type: 5 → I, 1 → P,
    // 6, 7, 8 → SPI, anything else 6.
    static UInt8 FrameTypeOf(UInt32 i_u32DataType);

    // The sequence of the last packet that carried a frame information
    // header, in any video receiver of the program; only logged.
    static std::atomic<UInt16> s_u16LastFrameInfoSeq;

    UInt16 m_u16LastVideoSeq;
    // Frame under assembly.
    UInt64 m_u64FramePTS;
    UInt32 m_u32GOPLength; // always 0: the raw layouts carry no GOP
    UInt32 m_u32GOPPos;
    UInt32 m_u32FrameType; // 6 when empty
    UInt16 m_u16FrameWidth;
    UInt16 m_u16FrameHeight;
    T_DynamicBuf m_objFrameBuf;
    UInt8 m_u8FrameRate;

private:
    Bool ReadFrameInfoHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawVideoPacket* io_pstPacket);
    // Loss accounting of one packet's sequence.
    void CheckSequence(UInt16 i_u16Seq);
    void HandleClearVo(UInt8 i_u8Mark, UInt8 i_u8Seq);
};

#endif
