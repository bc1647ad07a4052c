// CAutoDetectStreamHandler: the handler in front of a window's video
// receivers. Each datagram is judged alone, so a source may change format
// at any datagram:
//   1. a valid frame information header with a transport stream behind it
//      goes to the TS receiver;
//   2. otherwise a bare transport stream (first byte 0x47, a whole number
//      of 188-byte packets) goes to the TS receiver;
//   3. everything else goes to the raw video receiver.
// The two receivers are the pipeline's; this handler neither owns nor
// deletes them.
#ifndef DECODER_AUTODETECTSTREAMHANDLER_H
#define DECODER_AUTODETECTSTREAMHANDLER_H

#include "decoder/streamdatahandler.h"

class CAutoDetectStreamHandler : public CStreamDataHandler
{
public:
    CAutoDetectStreamHandler(CStreamDataHandler* i_pTSReceiver, CStreamDataHandler* i_pRawVedioReceiver,
                             CAVStreamWriter* i_pWriter);
    ~CAutoDetectStreamHandler() override;

    void InputData(UInt8* i_pData, UInt32 i_u32Len) override;
    // Counts the silent second on the stream writer.
    void OnStreamTimeout() override;

    CStreamDataHandler* m_pTSReceiver;       // not owned
    CStreamDataHandler* m_pRawVedioReceiver; // not owned
};

#endif
