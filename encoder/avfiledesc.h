// Watches the descriptor of a media device channel (an encoder channel or
// the audio input) and wakes the owning read task with the read event
// (0x10) when the device has data. The watch is one-shot: the owner arms it
// with RequestEvent(1) after Attach and again after each read event served.
#ifndef ENCODER_AVFILEDESC_H
#define ENCODER_AVFILEDESC_H

#include "baselib/eventcontext.h"
#include "baselib/ostypes.h"

class CTask;

class CAVFileDesc : public CEventContext
{
public:
    // On the program's event thread (CSocket::s_pEventThread).
    explicit CAVFileDesc(CTask* i_pOwner);
    ~CAVFileDesc() override;

    // Watches a copy (dup) of the device descriptor, so the device keeps its
    // own; false when no usable copy can be made.
    Bool Attach(SInt32 i_s32DeviceFd);

private:
    CTask* m_pOwner;
};

#endif
