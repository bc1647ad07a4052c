// The factory of the read-and-send objects: the transport type setting
// chooses the raw or the TS object.
#ifndef ENCODER_CREATESTREAMREADANDSENDER_H
#define ENCODER_CREATESTREAMREADANDSENDER_H

#include "encoder/streamreadandsender.h"

// A new object, owned by the caller: raw for a text beginning with "RAW" in
// any letter case, TS for any other text; always raw in the lite encoder's
// build (the log line then shows type 0). The other arguments go to the
// constructor.
CStreamReadAndSender* CreateStreamReadAndSender(const char* i_pszTransportType, CAI* i_pAI, CVENC* i_pMainVenc,
                                                CVENC* i_pSubVenc, CAO** i_ppLineOuts, UInt32 i_u32HDGroup,
                                                UInt32 i_u32PreGroup, SInt32 i_s32PicSize, SInt32 i_s32Norm);

#endif
