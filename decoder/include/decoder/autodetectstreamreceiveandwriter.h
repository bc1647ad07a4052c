// The one pipeline kind of the decoders: the video receiver hands every
// datagram to a format detector that passes it to the TS or the raw video
// handler; a window that plays audio also gets a raw audio receiver on the
// audio address. Start builds the whole chain, Stop takes it down receivers
// first, so no datagram reaches a handler being deleted.
#ifndef DECODER_AUTODETECTSTREAMRECEIVEANDWRITER_H
#define DECODER_AUTODETECTSTREAMRECEIVEANDWRITER_H

#include <atomic>

#include "decoder/streamreceiveandwriter.h"

class CAVStreamWriter;
class CAutoDetectStreamHandler;
class CRawAudioStreamReceiver;
class CRawVedioStreamReceiver;
class CStreamReceiver;
class CTSStreamReceiver;
class CVO;

class CAutoDetectStreamReceiveAndWriter : public CStreamReceiveAndWriter
{
public:
    // i_ppVO: the window's two outputs, handed to the data handlers.
    CAutoDetectStreamReceiveAndWriter(CAO** i_ppAO, CVDEC* i_pVDEC, const char* i_pszVideoIp, const char* i_pszAudioIp,
                                      SInt32 i_s32Group, CDisplayOwner* i_pOwner, CVO** i_ppVO,
                                      T_SrcAddrInfo* i_pAddrInfo);
    ~CAutoDetectStreamReceiveAndWriter() override;

    void Start() override;
    void Stop() override;
    Bool IsStreamOn() override;
    void OnStreamTimeout() override {}
    // Puts the no-source picture up on the pipeline's group; only a program
    // that installs the hook does anything here.
    void ShowNoSource() override;
    // i_s32Group: the pipeline's processing group; i_bAudioPair: it was
    // built with an audio-output pair.
    typedef void (*NoSourceHook)(SInt32 i_s32Group, Bool i_bAudioPair);
    static void SetNoSourceHook(NoSourceHook i_pfnHook);
    void InitFrameCtrl(SInt32 i_s32IntfSync) override;
    void EnableForward(UInt16 i_bEnable) override;
    void SetAudioMute(UInt8 i_u8Mute) override;
    void ResetAudioDelay() override;

    CStreamReceiver* m_pAudioReceiver;
    CStreamReceiver* m_pVideoReceiver;
    CAVStreamWriter* m_pStreamWriter;
    CRawAudioStreamReceiver* m_pRawAudioReceiver;
    CRawVedioStreamReceiver* m_pRawVedioReceiver;
    CTSStreamReceiver* m_pTSReceiver;
    CAutoDetectStreamHandler* m_pAutoDetectHandler;
    CVO** m_ppVO; // not owned

private:
    static std::atomic<NoSourceHook> s_pfnNoSourceHook;
};

// Always an auto-detecting pipeline: the transport type ("transport_type")
// is accepted and not looked at. The caller deletes the result.
CStreamReceiveAndWriter* CreateStreamReceiveAndWriter(const char* i_pszTransportType, CAO** i_ppAO, CVDEC* i_pVDEC,
                                                      const char* i_pszVideoIp, const char* i_pszAudioIp,
                                                      SInt32 i_s32Group, CDisplayOwner* i_pOwner, CVO** i_ppVO,
                                                      T_SrcAddrInfo* i_pAddrInfo);

#endif
