// Where the HD TS sender tees its chunks while the device records. The
// program that records installs its recorder at start-up; programs that
// install none record nothing. Keeps the stream senders free of any
// recorder of their own.
#ifndef ENCODER_TSRECORDSINK_H
#define ENCODER_TSRECORDSINK_H

#include "baselib/ostypes.h"

#include "common/frameinfoheader.h"

class CTSRecordSink
{
public:
    virtual ~CTSRecordSink() {}
    // One chunk of whole TS packets (at most 1316 bytes, no frame
    // information header) with its frame information. The sink copies what
    // it keeps before it returns; the caller ignores the result.
    virtual SInt32 TsBufPush(const char* i_pData, UInt32 i_u32Len, const T_FrameInfo* i_pInfo) = 0;

    // The process-wide sink (null: none). Installed before the senders run;
    // the sink must outlive every sender that may use it.
    static void Install(CTSRecordSink* i_pSink);
    static CTSRecordSink* Installed();
};

#endif
