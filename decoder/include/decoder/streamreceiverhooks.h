// The two points where a stream receiver tells the program about its
// stream: gone for ten seconds (and every ten seconds after that) and back
// again with the first datagram after that. A program installs its hooks at
// start-up (CStreamReceiver::SetHooks); with none installed nothing is
// called. Both run on the video receiver's task thread with its lock held,
// so they only leave a note for the program's own thread.
#ifndef DECODER_STREAMRECEIVERHOOKS_H
#define DECODER_STREAMRECEIVERHOOKS_H

class CStreamReceiverHooks
{
public:
    virtual ~CStreamReceiverHooks() = default;
    virtual void OnStreamLost() = 0;
    virtual void OnStreamRecover() = 0;
};

#endif
