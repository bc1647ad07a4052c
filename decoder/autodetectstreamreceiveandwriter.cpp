/*
 * Assembles and takes down the receive chain of one source. The video socket feeds an auto-detect
 * handler that is given a TS and a raw video receiver; the audio socket, present only with audio
 * outputs, feeds a raw audio receiver. The receivers end in one shared stream writer. Start builds
 * the chain from the writer outwards to the sockets, and Stop releases it from the sockets
 * inwards. The control calls are passed on to the video socket or the writer, so before Start and
 * after Stop they have no effect.
 */
#include "decoder/autodetectstreamreceiveandwriter.h"

#include <strings.h>

#include "decoder/avstreamwriter.h"
#include "decoder/streamreceiver.h"

#include "autodetectstreamhandler.h"
#include "rawaudiostreamreceiver.h"
#include "rawvediostreamreceiver.h"
#include "tsstreamreceiver.h"

// Only stores its arguments: nothing is allocated until Start, and the null pointers tell Stop and
// the control calls that no chain exists.
CAutoDetectStreamReceiveAndWriter::CAutoDetectStreamReceiveAndWriter(CAO** i_ppAO, CVDEC* i_pVDEC,
                                                                     const char* i_pszVideoIp, const char* i_pszAudioIp,
                                                                     SInt32 i_s32Group, CDisplayOwner* i_pOwner,
                                                                     CVO** i_ppVO, T_SrcAddrInfo* i_pAddrInfo)
    : CStreamReceiveAndWriter(i_ppAO, i_pVDEC, i_pszVideoIp, i_pszAudioIp, i_s32Group, i_pOwner, i_pAddrInfo),
      m_pAudioReceiver(nullptr), m_pVideoReceiver(nullptr), m_pStreamWriter(nullptr), m_pRawAudioReceiver(nullptr),
      m_pRawVedioReceiver(nullptr), m_pTSReceiver(nullptr), m_pAutoDetectHandler(nullptr), m_ppVO(i_ppVO)
{
}

std::atomic<CAutoDetectStreamReceiveAndWriter::NoSourceHook>
    CAutoDetectStreamReceiveAndWriter::s_pfnNoSourceHook(nullptr);

void CAutoDetectStreamReceiveAndWriter::SetNoSourceHook(NoSourceHook i_pfnHook)
{
    s_pfnNoSourceHook.store(i_pfnHook);
}

void CAutoDetectStreamReceiveAndWriter::ShowNoSource()
{
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot turn this into a call through null.
    NoSourceHook pfnHook = s_pfnNoSourceHook.load();
    if (pfnHook != nullptr)
        pfnHook(static_cast<SInt32>(m_u32Group), m_ppAO != nullptr);
}

CAutoDetectStreamReceiveAndWriter::~CAutoDetectStreamReceiveAndWriter()
{
    // Stop nulls each pointer it releases, so after an explicit Stop this second run finds nothing
    // left to do.
    Stop();
}

void CAutoDetectStreamReceiveAndWriter::Start()
{
    // Expects the members to be null, as they are after construction or Stop, because each pointer
    // is overwritten here.
    m_pStreamWriter = new CAVStreamWriter;
    m_pStreamWriter->Init(m_ppAO, m_pVDEC, m_u32Group, m_pOwner, m_u8SrcIdx, m_u8VdecIdx);

    m_pRawVedioReceiver = new CRawVedioStreamReceiver;
    m_pRawVedioReceiver->SetStreamWriter(m_pStreamWriter, m_ppVO);

    // A separate audio address is read as raw audio; the TS stream's own
    // audio plays only when it shares the video's address.
    m_pTSReceiver = new CTSStreamReceiver;
    if (strcasecmp(m_szVideoIp, m_szAudioIp) != 0)
        m_pTSReceiver->DisableAudio();
    m_pTSReceiver->SetStreamWriter(m_pStreamWriter, m_ppVO);

    // The handler holds both receivers and the writer, so they are created before it and must
    // outlive it.
    m_pAutoDetectHandler = new CAutoDetectStreamHandler(m_pTSReceiver, m_pRawVedioReceiver, m_pStreamWriter);

    m_pVideoReceiver = new CStreamReceiver(TRUE);
    // The socket gets its sink in Init, so the whole path behind the handler has to be complete by
    // now.
    m_pVideoReceiver->Init(m_szVideoIp, m_u16VideoPort, m_pAutoDetectHandler);

    // Without audio outputs both audio members stay null, and Stop skips them.
    if (m_ppAO == nullptr)
        return;
    m_pRawAudioReceiver = new CRawAudioStreamReceiver;
    m_pRawAudioReceiver->SetStreamWriter(m_pStreamWriter, nullptr);
    m_pAudioReceiver = new CStreamReceiver(FALSE);
    m_pAudioReceiver->Init(m_szAudioIp, m_u16AudioPort, m_pRawAudioReceiver);
}

void CAutoDetectStreamReceiveAndWriter::Stop()
{
    // Receivers first: their Stop closes the socket under the receiver
    // lock, which waits for a run in progress; the task deletes itself.
    if (m_pAudioReceiver != nullptr) {
        m_pAudioReceiver->Stop();
        m_pAudioReceiver = nullptr;
    }
    if (m_pVideoReceiver != nullptr) {
        m_pVideoReceiver->Stop();
        m_pVideoReceiver = nullptr;
    }
    if (m_pAutoDetectHandler != nullptr) {
        // The handler goes before the receivers it was built with, as it refers to them.
        m_pAutoDetectHandler->Stop();
        delete m_pAutoDetectHandler;
        m_pAutoDetectHandler = nullptr;
    }
    if (m_pRawAudioReceiver != nullptr) {
        m_pRawAudioReceiver->Stop();
        delete m_pRawAudioReceiver;
        m_pRawAudioReceiver = nullptr;
    }
    if (m_pRawVedioReceiver != nullptr) {
        m_pRawVedioReceiver->Stop();
        delete m_pRawVedioReceiver;
        m_pRawVedioReceiver = nullptr;
    }
    if (m_pTSReceiver != nullptr) {
        m_pTSReceiver->Stop();
        delete m_pTSReceiver;
        m_pTSReceiver = nullptr;
    }
    // Last, because the handler and the receivers were all given this writer. Deleting null does
    // nothing, so Stop also works when Start never ran.
    delete m_pStreamWriter;
    m_pStreamWriter = nullptr;
}

Bool CAutoDetectStreamReceiveAndWriter::IsStreamOn()
{
    // Judged by the video socket alone: audio arriving without video still gives FALSE.
    return m_pVideoReceiver != nullptr ? m_pVideoReceiver->IsStreamOn() : FALSE;
}

void CAutoDetectStreamReceiveAndWriter::InitFrameCtrl(SInt32 i_s32IntfSync)
{
    if (m_pStreamWriter != nullptr)
        m_pStreamWriter->InitFrameCtrl(i_s32IntfSync);
}

void CAutoDetectStreamReceiveAndWriter::EnableForward(UInt16 i_bEnable)
{
    if (m_pVideoReceiver != nullptr)
        m_pVideoReceiver->m_bForwarding = i_bEnable;
}

void CAutoDetectStreamReceiveAndWriter::SetAudioMute(UInt8 i_u8Mute)
{
    // The flag lives in the writer, so it is lost at Stop, and a new Start begins unmuted.
    if (m_pStreamWriter != nullptr)
        m_pStreamWriter->m_u8AudioDisabled = i_u8Mute;
}

void CAutoDetectStreamReceiveAndWriter::ResetAudioDelay()
{
    if (m_pStreamWriter != nullptr)
        m_pStreamWriter->ResetAudioDelay();
}

CStreamReceiveAndWriter* CreateStreamReceiveAndWriter(const char* i_pszTransportType, CAO** i_ppAO, CVDEC* i_pVDEC,
                                                      const char* i_pszVideoIp, const char* i_pszAudioIp,
                                                      SInt32 i_s32Group, CDisplayOwner* i_pOwner, CVO** i_ppVO,
                                                      T_SrcAddrInfo* i_pAddrInfo)
{
    (void)i_pszTransportType;
    // The transport type has no influence on the choice. The object returned stays idle until its
    // Start is called.
    return new CAutoDetectStreamReceiveAndWriter(i_ppAO, i_pVDEC, i_pszVideoIp, i_pszAudioIp, i_s32Group, i_pOwner,
                                                 i_ppVO, i_pAddrInfo);
}
