// CDecoder: the engineering on-screen display and the PNG overlay of output
// device 1: built with the output, painted and hidden as the OSD events,
// the stream and the input change, rebuilt for a new resolution.
// Controller thread only.
#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"

#include "common/osd_hifb.h"

#include "decoder.h"

namespace decoderapp {

namespace {
// The engineering OSD follows the stream: shown while it is gone.
bool FollowMode()
{
    return strcasecmp(g_szOSDDispMode, "follow") == 0;
}
// Lower case only, as the web pages write it.
bool PngOn()
{
    return g_szDisplayImageOverlay[0] == 'y';
}
} // namespace

Bool CDecoder::StreamOn()
{
    return m_pStreamReceiveAndWriter != nullptr && m_pStreamReceiveAndWriter->IsStreamOn() ? TRUE : FALSE;
}

void CDecoder::PaintEngineeringOSD()
{
    if (m_pOSDHifb != nullptr && m_pOSDHifb->display_fix_info() == 0)
        m_bOSDDisplayed = TRUE;
}

void CDecoder::HideEngineeringOSD()
{
    if (m_pOSDHifb != nullptr && m_pOSDHifb->conceal_fix_info() == 0)
        m_bOSDDisplayed = FALSE;
}

void CDecoder::PaintPng()
{
    if (m_pOSDHifb != nullptr)
        (void)m_pOSDHifb->display_net_info();
    m_bPngDisplayed = TRUE;
}

void CDecoder::InitOSDObject()
{
    m_stOSDRect.u32X = static_cast<UInt32>(m_objVO.m_stRect.s32X);
    m_stOSDRect.u32Y = static_cast<UInt32>(m_objVO.m_stRect.s32Y);
    m_stOSDRect.u32Width = m_objVO.m_stRect.u32Width;
    m_stOSDRect.u32Height = m_objVO.m_stRect.u32Height;
    KIV_ASSERT(m_pOSDHifb == nullptr);
    m_pOSDHifb = new COsdHifb(m_objVO.m_VoDev);
    m_pOSDHifb->m_eDevType = 0;
    m_pOSDHifb->m_stScreenRect.s32X = static_cast<SInt32>(m_stOSDRect.u32X);
    m_pOSDHifb->m_stScreenRect.s32Y = static_cast<SInt32>(m_stOSDRect.u32Y);
    m_pOSDHifb->m_stScreenRect.u32Width = m_stOSDRect.u32Width;
    m_pOSDHifb->m_stScreenRect.u32Height = m_stOSDRect.u32Height;
    m_pOSDHifb->UpdateNetInfo();
    m_bOSDDisplayed = FALSE;
    m_pOSDHifb->LoadOverlayImage();
    if (PngOn()) {
        LOG_DEBUG("Paint PNG when the OSD initialize");
        if (m_pOSDHifb->display_net_info() == 0)
            m_bPngDisplayed = TRUE;
    }
    if (!m_bOSDOn && (!FollowMode() || StreamOn()))
        return;
    LOG_DEBUG("Paint engineering OSD when OSD initialize");
    PaintEngineeringOSD();
}

void CDecoder::CancelOSD()
{
    // A frame buffer never opened shows nothing to hide.
    if (m_pOSDHifb != nullptr && m_pOSDHifb->IsInited()) {
        m_pOSDHifb->conceal_fix_info();
        m_pOSDHifb->conceal_net_info();
    }
    m_bOSDDisplayed = FALSE;
    m_bPngDisplayed = FALSE;
}

void CDecoder::DestroyOSDObject()
{
    if (m_pOSDHifb == nullptr)
        return;
    CancelOSD();
    delete m_pOSDHifb;
    m_pOSDHifb = nullptr;
}

void CDecoder::HandleOSDEvents(UInt32 i_u32Bits)
{
    if ((i_u32Bits & EVENT_RECONNECT) && m_bOSDDisplayed) {
        LOG_DEBUG("Input changed, so cancel engineering OSD");
        HideEngineeringOSD();
        if (PngOn()) {
            LOG_DEBUG("Input changed, and need re-paint PNG");
            PaintPng();
        }
        if (m_pOSDHifb != nullptr)
            m_pOSDHifb->UpdateNetInfo();
        LOG_DEBUG("Input changed, re-paint engineering OSD");
        PaintEngineeringOSD();
    }
    if ((i_u32Bits & EVENT_STREAM_LOST) && !m_bOSDOn && FollowMode() && !m_bOSDDisplayed) {
        if (m_pOSDHifb != nullptr)
            m_pOSDHifb->UpdateNetInfo();
        LOG_DEBUG("Stream break, paint engineering OSD in OSD follow mode");
        PaintEngineeringOSD();
    }
    if ((i_u32Bits & EVENT_STREAM_RECOVER) && !m_bOSDOn && FollowMode() && m_bOSDDisplayed) {
        LOG_DEBUG("Stream resume, cancel engineering OSD in OSD follow mode");
        HideEngineeringOSD();
        if (!m_bOSDDisplayed && PngOn()) {
            LOG_DEBUG("Stream resume, re-paint PNG because osd canceled");
            PaintPng();
        }
    }
    if (i_u32Bits & EVENT_PNG_OVERLAY) {
        if (m_pOSDHifb != nullptr)
            m_pOSDHifb->LoadOverlayImage();
        const Bool bShown = m_bOSDDisplayed;
        LOG_DEBUG("PNG event, cancel PNG first");
        if (m_pOSDHifb != nullptr)
            m_pOSDHifb->conceal_net_info();
        m_bPngDisplayed = FALSE;
        if (PngOn()) {
            LOG_DEBUG("PNG event, paint PNG");
            PaintPng();
        }
        // The picture may have covered the page: draw it again on top.
        if (bShown) {
            if (m_pOSDHifb != nullptr)
                m_pOSDHifb->conceal_fix_info();
            m_bOSDDisplayed = FALSE;
            LOG_DEBUG("PNG event, paint osd");
            PaintEngineeringOSD();
        }
    }
    if (i_u32Bits & EVENT_OSD_ON) {
        LOG_DEBUG("OSD on event");
        if (!m_bOSDDisplayed) {
            if (m_pOSDHifb != nullptr)
                m_pOSDHifb->UpdateNetInfo();
            LOG_DEBUG("OSD on event, re-paint engineering OSD");
            PaintEngineeringOSD();
        }
        m_bOSDOn = TRUE;
    }
    if (i_u32Bits & EVENT_OSD_OFF) {
        bool bKeep;
        if (FollowMode()) {
            const Bool bStream = StreamOn();
            LOG_DEBUG("OSD off event, in OSD follow mode, engineering OSD displayed <%d>, stream receiver <%p>, "
                      "stream status: <%d>.",
                      m_bOSDDisplayed, static_cast<void*>(m_pStreamReceiveAndWriter), bStream);
            // Without a stream the page stays: follow mode shows it then.
            bKeep = !(m_bOSDDisplayed && bStream);
        } else {
            bKeep = !m_bOSDDisplayed;
        }
        if (!bKeep) {
            LOG_DEBUG("OSD off event");
            HideEngineeringOSD();
            if (PngOn()) {
                LOG_DEBUG("OSD off event, re-paint PNG, because OSD canceled");
                PaintPng();
            }
        }
        m_bOSDOn = FALSE;
    }
}

} // namespace decoderapp
