// The generic decoder's controller: it owns the one stream's picture path
// and consumes the request bits that other threads set. This unit holds
// what the controller computes from the settings: the no-source tile of a
// video wall and the switch queued from a reconnect text.
#ifndef DECODER_DECODER_H
#define DECODER_DECODER_H

#include <string>

#include "mutex.h"
#include "ostypes.h"
#include "vpss.h"

class CDecoder
{
public:
    enum { RECONNECT_TEXT_MAX = 511 };

    CDecoder();

    // Keeps the last event text that asked for a reconnect with a switch
    // sequence; the next reconnect queues the switch.
    void SetReconnectText(const std::string& i_strText);
    std::string GetReconnectText();

    // A reconnect text "<word>:<word>:<sequence>[:...]" queues one pending
    // switch for the sequence and is cleared; one with fewer words is kept;
    // one without ':' is cleared.
    void QueuePendingSwitch();

    // Crops the processing group to this decoder's tile of the no-source
    // picture ("crop_param", "mon_info"); disabled when none is set or the
    // setting is invalid.
    void ApplyNoSourceCrop();

    CVPSS& GetVPSS() { return m_objVPSS; }

private:
    CMutex m_objEventMutex;
    UInt32 m_u32Events;
    SInt32 m_s32Index;
    CVPSS m_objVPSS;
    CMutex m_objTextMutex;
    std::string m_strReconnectText;
};

#endif
