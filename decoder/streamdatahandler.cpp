/*
 * Holds what the stream handlers share: the writer, the video outputs, the optional audio mixer
 * and the display rate last applied. The setters attach these objects, and ApplyVoFrameRate passes
 * a stream's rate to the attached outputs.
 */
#include "decoder/streamdatahandler.h"

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "mpp/vo.h"

#include "decoder/avstreamwriter.h"

#include "frametimewriter.h"
#include "handleraudiomixer.h"

namespace {
const UInt32 kMaxFrameRate = 60;
} // namespace

// Atomic, so the hook can be replaced while another thread loads it.
std::atomic<CStreamDataHandler::HdcpFlagHook> CStreamDataHandler::s_pfnHdcpFlagHook(nullptr);

void CStreamDataHandler::SetHdcpFlagHook(HdcpFlagHook i_pfnHook)
{
    s_pfnHdcpFlagHook.store(i_pfnHook);
}

// The applied rate starts at -1, outside the accepted range of 1 to 60, so it equals no valid
// rate.
CStreamDataHandler::CStreamDataHandler()
    : m_pStreamWriter(nullptr), m_pAudioMixer(nullptr), m_u16ClearVoSeq(NO_CLEAR_VO_SEQ), m_ppVO(nullptr),
      m_bFrameRateApplied(FALSE), m_s32AppliedFrameRate(-1)
{
}

CStreamDataHandler::~CStreamDataHandler()
{
    StopHandlerAudioMixer(m_pAudioMixer);
    m_pAudioMixer = nullptr;
}

SInt32 CStreamDataHandler::SetStreamWriter(CAVStreamWriter* i_pWriter, CVO** i_ppVO)
{
    // The first writer stays for the handler's life; a later call still replaces m_ppVO.
    if (m_pStreamWriter == nullptr)
        m_pStreamWriter = i_pWriter;
    // One mixer per handler: a second writer must not start a second one on
    // the board's ports.
    if (g_eTXDeviceType == TX_DEVICE_MIXER && m_pAudioMixer == nullptr && i_pWriter != nullptr)
        m_pAudioMixer = StartHandlerAudioMixer(i_pWriter, FALSE);
    m_ppVO = i_ppVO;
    return 0;
}

SInt32 CStreamDataHandler::SetFrameTimeWriter(CFrameTimeWriter* i_pWriter, CVO** i_ppVO)
{
    if (g_eTXDeviceType == TX_DEVICE_MIXER && m_pAudioMixer == nullptr && i_pWriter != nullptr)
        m_pAudioMixer = StartHandlerAudioMixer(i_pWriter, TRUE);
    m_ppVO = i_ppVO;
    return 0;
}

void CStreamDataHandler::ApplyVoFrameRate(UInt32 i_u32FrameRate)
{
    if (i_u32FrameRate < 1 || i_u32FrameRate > kMaxFrameRate)
        return;
    // Returns before the rate is recorded, so on this device the applied state stays as it was.
    if (g_eRXDeviceType == RX_DEVICE_FIXED_RATE)
        return;
    for (int i = 0; i < 2 && m_ppVO != nullptr; ++i) {
        if (m_ppVO[i] != nullptr)
            m_ppVO[i]->SetDispFrameRate(static_cast<SInt32>(i_u32FrameRate));
    }
    m_s32AppliedFrameRate = static_cast<SInt32>(i_u32FrameRate);
    m_bFrameRateApplied = TRUE;
}
