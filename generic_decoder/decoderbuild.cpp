#include "decoderbuild.h"

#include "baselib/logger.h"
#include "mpp/userpic.h"
#include "mpp/vpss.h"

#include "common/ep91a1kcontroller.h"

#include "decoder/autodetectstreamreceiveandwriter.h"
#include "decoder/avstreamwriter.h"
#include "decoder/displayowner.h"
#include "decoder/streamdatahandler.h"

namespace {
} // namespace

void CDecoderWriterHooks::ApplyCrop(CAVStreamWriter& io_objWriter)
{
    if (!m_bNoCrop) {
        CStreamWriterHooks::ApplyCrop(io_objWriter);
        return;
    }
    // The live picture is never cropped here; what the no-source crop left
    // goes with the first frame of the stream.
    CVPSS* pVPSS = io_objWriter.m_pOwner != nullptr ? io_objWriter.m_pOwner->DisplayVPSS() : nullptr;
    if (pVPSS != nullptr)
        pVPSS->DisableCrop();
}

void CDecoderWriterHooks::ShowNoSource(CAVStreamWriter& io_objWriter)
{
    if (m_fnNoSourceCrop)
        m_fnNoSourceCrop();
    CEP91A1KController::SetHDCPEnable(CEP91A1KController::HDCP_STATUS_ENABLED);
    CStreamWriterHooks::ShowNoSource(io_objWriter);
}

void DecoderFollowHdcpFlag(Bool i_bProtected)
{
    CEP91A1KController::SetHDCPEnable(i_bProtected ? CEP91A1KController::HDCP_STATUS_DISABLED
                                                   : CEP91A1KController::HDCP_STATUS_ENABLED);
}

void DecoderPipelineNoSource(SInt32 i_s32Group, Bool i_bAudioPair)
{
    if (i_bAudioPair) {
        LOG_INFO("CAutoDetectStreamReceiveAndWriter timeout 1920x1080 group <%d>", static_cast<int>(i_s32Group));
    } else {
        LOG_INFO("CAutoDetectStreamReceiveAndWriter timeout 704x576 group <%d>", static_cast<int>(i_s32Group));
    }
    CEP91A1KController::SetHDCPEnable(CEP91A1KController::HDCP_STATUS_ENABLED);
    if (i_bAudioPair)
        SetUserPic2VPSS(NOSOURCE_PIC_PATH, 1920, 1080, 1920, i_s32Group);
    else
        SetUserPic2VPSS(NOVIDEO_PIC_PATH, 704, 576, 704, i_s32Group);
}

void InstallDecoderBuild(std::function<void()> i_fnNoSourceCrop, Bool i_bNoCrop)
{
    // Lives as long as the program: the writers reach it from their threads,
    // and it is set before any of them runs.
    static CDecoderWriterHooks s_objHooks(nullptr, FALSE);
    s_objHooks = CDecoderWriterHooks(std::move(i_fnNoSourceCrop), i_bNoCrop);
    CAVStreamWriter::SetHooks(&s_objHooks);
    CAVStreamWriter::SetCropValueLimit(DECODER_CROP_VALUE_MAX);
    CStreamDataHandler::SetHdcpFlagHook(DecoderFollowHdcpFlag);
    CAutoDetectStreamReceiveAndWriter::SetNoSourceHook(DecoderPipelineNoSource);
}
