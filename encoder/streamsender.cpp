/*
 * Sends datagrams from one UDP socket to one destination and holds the picture size, the enable
 * switch and the IDR flag. InitSender has to come first: it binds the socket and, for a multicast
 * destination, joins the group and sets up the IGMP reporter. After that SendData sends what it is
 * given, or drops it while the switch is off. The two frame methods only report failure here, so a
 * sender for real frames has to override them.
 */
#include "encoder/streamsender.h"

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/netutils.h"
#include "mpp/mpp_glofun.h"

namespace {
const UInt32 kSendBufSize = 0x200000;
}

// Destination 0 is not multicast, so a sender that was never set up skips the group steps in the
// destructor and in SendIGMPReport.
CStreamSender::CStreamSender()
    : m_u16Width(1920), m_u16Height(1080), m_u16PacketSeq(0), m_u16IDRRequested(0),
      m_objDataSocket(nullptr, CSocket::kNonBlocking), m_u32LocalAddr(0), m_u32DestAddr(0), m_u16DestPort(0),
      m_s32PicSize(MPP_PIC_HD1080), m_s32Norm(VIDEO_ENCODING_MODE_NTSC), m_bSendEnable(TRUE)
{
}

CStreamSender::~CStreamSender()
{
    m_bSendEnable.store(FALSE);
    // Leaving the group needs the open descriptor, so it comes before Cleanup.
    if (IsMulticastDest() && m_objDataSocket.GetFileDesc() != CEventContext::kInvalidFileDesc)
        (void)m_objDataSocket.LeaveMulticast(m_u32DestAddr);
    m_objIGMPReporter.Close();
    m_objDataSocket.Cleanup();
}

SInt32 CStreamSender::SendAudioFrame(SInt32 /*i_s32ChnIdx*/, T_AudioFrm* /*i_pFrame*/)
{
    return STREAM_ERR_FAILED;
}

SInt32 CStreamSender::SendVideoFrame(SInt32 /*i_s32ChnIdx*/, T_VideoFrameDesc* /*i_pFrame*/)
{
    return STREAM_ERR_FAILED;
}

void CStreamSender::Stop() {}

Bool CStreamSender::IsMulticastDest() const
{
    return (m_u32DestAddr >> 28) == 0xE ? TRUE : FALSE;
}

SInt32 CStreamSender::InitSender(UInt32 i_u32DestAddr, UInt16 i_u16DestPort, SInt32 i_s32PicSize, SInt32 i_s32Norm,
                                 Bool i_bEnable, Bool /*i_bSpare*/)
{
    // An open descriptor marks a sender that is already set up; the call then changes nothing.
    if (m_objDataSocket.GetFileDesc() != CEventContext::kInvalidFileDesc) {
        LOG_ERROR("CStreamSender InitSender called twice");
        return STREAM_ERR_FAILED;
    }
    m_s32PicSize = i_s32PicSize;
    m_s32Norm = i_s32Norm;
    m_bSendEnable.store(i_bEnable);

    SIZE_S stSize;
    // If GetPicSize fails, the 1920x1080 from the constructor stays.
    if (GetPicSize(static_cast<VIDEO_NORM_E>(i_s32Norm), static_cast<MPP_PIC_SIZE_E>(i_s32PicSize), &stSize)) {
        m_u16Width = static_cast<UInt16>(stSize.u32Width);
        m_u16Height = static_cast<UInt16>(stSize.u32Height);
    }

    // get_if_addr answers true with 0 for an interface without address:
    // a stream from no address is useless, so the program stops here.
    UInt32 u32LocalAddr = 0;
    if (!get_if_addr(g_szEthSelect, &u32LocalAddr) || u32LocalAddr == 0) {
        LOG_ERROR("no IPv4 address on <%s>, stream sender cannot start", g_szEthSelect);
        exit(1);
    }
    m_u32LocalAddr = u32LocalAddr;
    // Has to be stored before the socket part below, because IsMulticastDest reads it.
    m_u32DestAddr = i_u32DestAddr;
    m_u16DestPort = i_u16DestPort;

    SInt32 s32Ret = STREAM_ERR_FAILED;
    if (m_objDataSocket.Open() == OS_NoErr) {
        m_objDataSocket.SetSocketBufSize(kSendBufSize);
        // Port 0 lets the system choose the source port.
        OS_Error errBind = m_objDataSocket.Bind(m_u32LocalAddr, 0);
        if (errBind != OS_NoErr) {
            LOG_ERROR("failed to Bind<0x%x>, err: <%s>", m_u32LocalAddr, strerror(errBind));
        } else {
            s32Ret = STREAM_OK;
            // A TTL of 1 keeps multicast datagrams on the local network. A failure here is only
            // logged and leaves STREAM_OK; a failed join below turns the result into an error.
            OS_Error err = m_objDataSocket.SetMulticastTTL(1);
            if (err != OS_NoErr)
                LOG_ERROR("failed to SetTtl, err: <%s>", strerror(err));
            if (IsMulticastDest()) {
                m_objDataSocket.SetMulticastInterface(m_u32LocalAddr);
                m_objDataSocket.SetMulticastLoop(0);
                err = m_objDataSocket.JoinMulticast(m_u32DestAddr);
                if (err != OS_NoErr) {
                    LOG_ERROR("CStreamReceiver JoinMulticast<0x%x> faild <%s>.", m_u32DestAddr, strerror(err));
                    s32Ret = STREAM_ERR_FAILED;
                } else {
                    m_objIGMPReporter.Init(m_u32LocalAddr, m_u32DestAddr);
                }
            }
            if (s32Ret == STREAM_OK) {
                int s32RecvBuf = 0;
                socklen_t len = sizeof(s32RecvBuf);
                (void)getsockopt(m_objDataSocket.GetFileDesc(), SOL_SOCKET, SO_RCVBUF, &s32RecvBuf, &len);
                LOG_INFO("get RecvBuf<%d>", s32RecvBuf);
            }
        }
    }
    LOG_INFO("CStreamSender InitSender get <%d>", s32Ret);
    return s32Ret;
}

SInt32 CStreamSender::SendData(const void* i_pData, UInt32 i_u32Len)
{
    // A switched-off sender reports success, so the caller does not take the dropped datagram for
    // a send error.
    if (!m_bSendEnable.load())
        return STREAM_OK;
    OS_Error err = m_objDataSocket.SendTo(m_u32DestAddr, m_u16DestPort, i_pData, i_u32Len);
    if (err != OS_NoErr) {
        LOG_ERROR("stream sendto failed <%s>, length <%u> DestIp<0x%x> port<%d>.", strerror(err), i_u32Len,
                  m_u32DestAddr, m_u16DestPort);
        return STREAM_ERR_FAILED;
    }
    return STREAM_OK;
}

void CStreamSender::RequestIDR()
{
    // Stored before the encoder is asked, so the flag is already set when the requested frame
    // comes out.
    m_u16IDRRequested.store(1);
    HI_S32 s32Ret = HI_MPI_VENC_RequestIDR(0);
    if (s32Ret != HI_SUCCESS)
        LOG_WARN("HI_MPI_VENC_RequestIDR err 0x%xn", s32Ret);
}

void CStreamSender::SendIGMPReport()
{
    // InitSender sets the reporter up only for a multicast destination.
    if (IsMulticastDest())
        m_objIGMPReporter.Send();
}
