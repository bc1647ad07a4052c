// The IP decoder's size-change and lost-stream steps of the stream writer.
#include "decoder_writer.h"

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"

#include "decoder/avstreamwriter.h"

#include "decoder.h"

COskerinWriterHooks g_objOskerinWriterHooks;

bool COskerinWriterHooks::OverlayOn()
{
    CParamTableLock objParamLock; // the controller reloads it before each batch
    return g_szVideoOverlay[0] != 'n' && g_szVideoOverlay[0] != 'N';
}

void COskerinWriterHooks::ResetDisplay(CAVStreamWriter& io_objWriter, const T_VideoFrm& i_stFrm)
{
    // The cast gives null both for a null owner and for an owner of another type, and either way
    // the generic reset does the whole job.
    ipdecoder::CDecoder* pDecoder = dynamic_cast<ipdecoder::CDecoder*>(io_objWriter.m_pOwner);
    if (pDecoder == nullptr) {
        CStreamWriterHooks::ResetDisplay(io_objWriter, i_stFrm);
        return;
    }
    const UInt8 u8Chn = io_objWriter.m_u8ChnIndex;
    CVDEC** ppVdec = pDecoder->m_pVDEC;
    // The index is bounded to 0 to 5 before it is used, and both the table and its slot may be
    // null.
    if (u8Chn <= 5 && ppVdec != nullptr && ppVdec[u8Chn] != nullptr) {
        // The window's re-seat stops and starts this decoder under its lock.
        CMutexGuard objUse(&ppVdec[u8Chn]->m_objUseMutex);
        // The flag is tested under the lock, so the re-seat cannot stop the decoder between the
        // test and the reset.
        if (ppVdec[u8Chn]->m_bStarted)
            ppVdec[u8Chn]->Reset();
    }
    pDecoder->SetSrcCropInfo(u8Chn, io_objWriter.m_u8SrcIndicator, i_stFrm.u16Width, i_stFrm.u16Height);
    if (!OverlayOn())
        pDecoder->m_objVDEC.Reset();
    pDecoder->SetVoDispFrameRate(i_stFrm.u8FrameRate);
    LOG_INFO("VDEC RESET.");
}

void COskerinWriterHooks::ApplyCrop(CAVStreamWriter& io_objWriter)
{
    // The device type is tested first, so devices without wall-tile cropping never take the
    // parameter lock here.
    if (RXDeviceCropsWallTile(g_eRXDeviceType) && !OverlayOn())
        io_objWriter.SetCropParam();
}

void COskerinWriterHooks::ShowNoSource(CAVStreamWriter& /*io_objWriter*/) {}
