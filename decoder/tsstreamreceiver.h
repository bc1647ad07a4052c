// CTSStreamReceiver: the receiver of a window's MPEG-TS datagrams, bare
// (whole 188-byte packets) or behind a frame information header. Packets are
// demultiplexed in place; the PES payload of the video stream is gathered
// into one frame and that of the LPCM stream into another, and a frame is
// handed on when the next PES of its stream starts. A video frame goes
// sooner, at the end of the datagram that the frame information header
// marks as the last chunk of a sender's output, when that output holds the
// frame's whole PES (see HandOnFinishedVideo). Video frames and 960-byte
// LPCM frames go to a timed writer that releases them at their time into the
// window's stream writer. Like the raw video receiver it waits for the
// special I-frame after a source switch, follows the stream's frame rate and
// clears the outputs on a clear-VO notice; it also keeps reception
// statistics and logs them every 10 s.
//
// Threads: InputData runs on the thread of the window's video receiver and
// takes no handler lock; SetStreamWriter and Stop run on the controller's
// thread under the handler lock, with no datagram on its way (the pipeline
// stops the receivers first). The audio-enabled flag is atomic: the
// pipeline may clear it while datagrams flow.
#ifndef DECODER_TSSTREAMRECEIVER_H
#define DECODER_TSSTREAMRECEIVER_H

#include <atomic>

#include "tslib/itsparser.h"

#include "common/app_common.h"
#include "common/dynamicbuf.h"

#include "decoder/frameinfoparser.h"
#include "decoder/streamdatahandler.h"

#include "bitrateinfo.h"

// A frame under assembly.
struct T_TSRecvFrame {
    explicit T_TSRecvFrame(const char* i_pszBufName) : objBuf(i_pszBufName) { Reset(); }
    // Empty again; the buffer keeps its capacity.
    void Reset()
    {
        u64PTS = 0;
        u32GOPLength = 0;
        u32GOPPos = 0;
        u32FrameType = EMPTY_FRAME_TYPE;
        u16Width = 0;
        u16Height = 0;
        objBuf.Clear();
        u8FrameRate = 0;
    }
    enum { EMPTY_FRAME_TYPE = 6 };

    UInt64 u64PTS; // microseconds
    UInt32 u32GOPLength;
    UInt32 u32GOPPos;
    UInt32 u32FrameType;
    UInt16 u16Width;
    UInt16 u16Height;
    T_DynamicBuf objBuf;
    UInt8 u8FrameRate;
};

class CTSStreamReceiver : public CStreamDataHandler
{
public:
    enum {
        MAX_FRAME_LEN = 0x500000,
        AUDIO_FRAME_LEN = 960,   // bytes per channel of one frame to the writer
        LPCM_CHANNEL_MAX = 1500, // bytes per channel converted at once (a longer unit goes in pieces)
        DEFAULT_FRAME_RATE = 60,
    };

    CTSStreamReceiver();
    // Leaves the parser and the timed writer alone: Stop comes first.
    ~CTSStreamReceiver() override;

    // Makes the timed writer (with "delay_play_ms") for the writer and the
    // parser; the outputs follow the stream's rate and clear-VO notices.
    // Returns 0.
    SInt32 SetStreamWriter(CAVStreamWriter* i_pWriter, CVO** i_ppVO) override;
    void InputData(UInt8* i_pData, UInt32 i_u32Len) override;
    void InputFramedTS(UInt8* i_pData, UInt32 i_u32Len, const T_FramedTS& i_stFramed) override;
    void OnStreamTimeout() override;
    // Ends the timed writer's task and deletes the parser.
    void Stop() override;
    // LPCM is still converted, but no audio frame reaches the writer.
    void DisableAudio() override;

    // One PES record of the parser into a frame, with the datagram's header
    // fields (all 0 for bare TS).
    void CollectPESData(const T_TSPESInfo* i_pPes, T_TSRecvFrame* io_pFrame, const T_RecvFrameInfo* i_pInfo);
    void OutputVideoFrame();
    void ProcessLPCMFrame();
    void OutputAudioFrame(UInt8* i_pu8Left, UInt8* i_pu8Right, UInt32 i_u32Len, UInt32 i_u32SampleRate,
                          UInt64 i_u64PTS);

    ITSParser* m_pTSParser;               // owned
    CFrameTimeWriter* m_pFrameTimeWriter; // ended by Stop (it deletes itself)
    T_TSRecvFrame m_stAudioFrame;
    T_BitRateInfo m_stBitRate;
    T_TSRecvFrame m_stVideoFrame;
    T_AudioFrmBuf m_stAudioFrmBuf;
    UInt8 m_u8FrameRate;
    std::atomic<UInt8> m_bAudioEnabled;

private:
    enum : UInt16 { NO_PLAIN_PID = 0xFFFF };
    // A chunk's place in its output (low nibble of header byte 17).
    enum { CHUNK_FIRST = 1, CHUNK_LAST = 4, CHUNK_ONLY = 7 };

    // After the last (or only) chunk of a video output: the video frame
    // goes now when the output began exactly one video PES and that PES
    // holds all the bytes its header declares (an undeclared length is
    // taken on the word of the last chunk of several). Anything else waits
    // for the next PES start as before.
    void HandOnFinishedVideo(const T_RecvFrameInfo& i_stInfo);

    // A packet that continues a PES of a PID whose such packets the parser
    // need not see (ITSParser::PlainPesKind): its payload into its frame,
    // true. False, with nothing done, for any other packet.
    Bool TakePlainPacket(const UInt8* i_pu8Packet, const T_RecvFrameInfo* i_pInfo);
    void ParsePacket(const UInt8* i_pu8Packet, const T_RecvFrameInfo* i_pInfo);
    // Payload bytes into a frame, with the datagram's header fields.
    void CollectPayload(const UInt8* i_pu8Payload, UInt32 i_u32Len, T_TSRecvFrame* io_pFrame,
                        const T_RecvFrameInfo* i_pInfo);
    // Applies the stream's rate and a clear-VO notice of the header.
    void ApplyHeader(const T_RecvFrameInfo& i_stInfo);
    // A datagram to be counted and its packets taken (the header's fields
    // all 0 for bare TS).
    void TakeDatagram(UInt32 i_u32Len, Bool i_bBare, const UInt8* i_pu8Payload, UInt32 i_u32PayloadLen,
                      const T_RecvFrameInfo& i_stInfo);
    // A datagram with a header that is not counted: the statistics still
    // say the stream has headers.
    void MarkHeader();

    // One converted piece of a unit: to the mixer, or into the re-chunking
    // buffer up to each whole frame, which goes to the writer at once.
    void PlayLpcmPiece(UInt32 i_u32ChnLen, UInt32 i_u32SampleRate, UInt64 i_u64PTS);

    // LPCM samples split into host-order planes.
    UInt8 m_au8LeftPlane[LPCM_CHANNEL_MAX];
    UInt8 m_au8RightPlane[LPCM_CHANNEL_MAX];
    // The parser's last answer on plain packets: for this PID (NO_PLAIN_PID:
    // none, ask), the stream kind + 1 or 0. Dropped whenever the parser
    // parses a packet or is replaced.
    UInt16 m_u16PlainPID;
    UInt32 m_u32PlainKind;
    // Video PES starts since the first chunk of the current output, and the
    // elementary-stream bytes the last one declares (when it does).
    UInt32 m_u32OutputVideoStarts;
    UInt32 m_u32VideoPesWant;
    Bool m_bVideoPesBounded;
};

#endif
