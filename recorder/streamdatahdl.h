// The media recorder's stream data handlers: each takes received datagrams
// and hands T_MediaPacket records to the media writer.
//
// CAutoDetectStreamHdl recognises the format of each datagram and passes
// transport-stream datagrams (frame-info header in front) to a
// CTSDataHandler, which makes one packet of each. The raw path
// (CRawDataHandler, rawdatahandler.h) is recognised but fed by nothing.
#ifndef RECORDER_STREAMDATAHDL_H
#define RECORDER_STREAMDATAHDL_H

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

class CMediaWriter;

// Stream formats DetectStreamType tells apart.
enum {
    STREAM_FORMAT_UNKNOWN = 0,
    STREAM_FORMAT_TS = 1,  // frame-info header (common/frameinfoheader.h), first byte 0x90
    STREAM_FORMAT_RAW = 2, // raw header, first bytes AA BB CC DD
};

class CStreamDataHdl
{
public:
    explicit CStreamDataHdl(CMediaWriter* i_pWriter) : m_pWriter(i_pWriter) {}
    virtual ~CStreamDataHdl() {}
    CStreamDataHdl(const CStreamDataHdl&) = delete;
    CStreamDataHdl& operator=(const CStreamDataHdl&) = delete;

    virtual SInt32 Start() { return 0; }
    // One datagram of i_u32Len bytes (read no further); i_s32Value is the
    // caller's tag (0 from the media recorder's input).
    virtual void InputData(UInt8* i_pData, UInt32 i_u32Len, SInt32 i_s32Value) = 0;
    virtual void Stop() {}

protected:
    // Hands a packet to the writer; frees it when there is no writer or the
    // writer refuses it.
    void HandOn(struct T_MediaPacket* i_pPacket);

    CMediaWriter* m_pWriter; // not owned; may be null
};

class CAutoDetectStreamHdl : public CStreamDataHdl
{
public:
    CAutoDetectStreamHdl(CMediaWriter* i_pWriter, CStreamDataHdl* i_pTSHandler);

    void InputData(UInt8* i_pData, UInt32 i_u32Len, SInt32 i_s32Value) override;
    static SInt32 DetectStreamType(const UInt8* i_pData, UInt32 i_u32Len);

private:
    CStreamDataHdl* m_pTSHandler; // not owned
    SInt32 m_s32LastFormat;
};

class CTSDataHandler : public CStreamDataHdl
{
public:
    explicit CTSDataHandler(CMediaWriter* i_pWriter) : CStreamDataHdl(i_pWriter) {}

    // Datagrams of T_MediaPacket::BUF_SIZE bytes or more are ignored.
    void InputData(UInt8* i_pData, UInt32 i_u32Len, SInt32 i_s32Value) override;
    // Fills payload, frame type, sub-type and size from the frame-info
    // header of the packet's bytes. FALSE when they hold no whole header:
    // fewer than 22 bytes, no 0x90 / "BF", or shorter than the extension
    // length says.
    static Bool ParseFrameInfoHeader(struct T_MediaPacket* io_pPacket);

private:
    CMutex m_objMutex; // held while one datagram is handled
};

#endif
