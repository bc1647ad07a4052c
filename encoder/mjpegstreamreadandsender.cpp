/*
 * Joins one encoder to one sender through a read task. Start makes the sender first because the
 * task is handed its pointer, and Stop takes the two down in the reverse order.
 */
#include "mjpegstreamreadandsender.h"

#include <netinet/in.h>

#include "baselib/logger.h"

#include "mjpgstreamsender.h"
#include "vediostreamreadandsendtask.h"

CMjpegStreamReadAndSender::CMjpegStreamReadAndSender(CVENC* i_pVenc, SInt32 i_s32PicSize, SInt32 i_s32Norm)
    : m_pVenc(i_pVenc), m_pSender(nullptr), m_pVideoTask(nullptr), m_s32PicSize(i_s32PicSize), m_s32Norm(i_s32Norm),
      m_u32DestAddr(INADDR_LOOPBACK), m_u16DestPort(MJPEG_PREVIEW_PORT)
{
}

CMjpegStreamReadAndSender::~CMjpegStreamReadAndSender()
{
    Stop();
}

// Expects a stopped path, since both pointers are overwritten unseen.
void CMjpegStreamReadAndSender::Start()
{
    m_pSender = new CMjpgStreamSender;
    SInt32 s32Ret = m_pSender->InitSender(m_u32DestAddr, m_u16DestPort, m_s32PicSize, m_s32Norm, TRUE, FALSE);
    if (s32Ret != 0)
        LOG_ERROR("CMjpegStreamReadAndSender InitSender failed <%d>.", s32Ret);
    // Made even when InitSender failed.
    m_pVideoTask = new CVedioStreamReadAndSendTask;
    s32Ret = m_pVideoTask->Init(m_pVenc, m_s32PicSize, m_s32Norm, m_pSender, 0);
    if (s32Ret != 0)
        LOG_ERROR("CMjpegStreamReadAndSender Init SenderTask failed <%d>.", s32Ret);
}

void CMjpegStreamReadAndSender::Stop()
{
    if (m_pVideoTask != nullptr)
        m_pVideoTask->Stop();
    // The task is let go without a delete here; the null pointer makes a second Stop skip it.
    m_pVideoTask = nullptr;
    delete m_pSender;
    m_pSender = nullptr;
}
