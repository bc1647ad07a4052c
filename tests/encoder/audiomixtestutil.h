// Helpers of the network audio mixer tests: the mixer's streams opened
// without a mixer, a mixed-audio sink that records what reaches it, and
// datagrams in the board's format.
#ifndef TESTS_ENCODER_AUDIOMIXTESTUTIL_H
#define TESTS_ENCODER_AUDIOMIXTESTUTIL_H

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/avframe.h"
#include "common/mixedaudiosink.h"

#include "audiomixpacket.h"
#include "audiomixstream.h"

// A stream a test drives itself: its receive path fed directly (no task
// thread ever runs it), deleted by the test.
class CFedMixStream : public CAudioMixStream
{
public:
    CFedMixStream(SInt32 i_s32ChnType, CAudioMixOutput* i_pOutput)
        : CAudioMixStream(i_s32ChnType, i_pOutput, "128.0.0.1", 9000, "0.0.0.0", 8000)
    {
        inet_aton("128.0.0.1", &m_stBoard);
        m_u32SrvIP = ntohl(m_stBoard.s_addr);
    }
    ~CFedMixStream() override = default;
    void Feed(const std::vector<UInt8>& i_vecDatagram, UInt32 i_u32From = 0)
    {
        ProcessDatagram(i_u32From != 0 ? i_u32From : m_u32SrvIP, i_vecDatagram.data(),
                        static_cast<UInt32>(i_vecDatagram.size()));
    }

private:
    in_addr m_stBoard;
};

// One stereo block as a sink got it.
struct T_MixedFrame {
    std::vector<UInt8> vecLeft, vecRight;
    UInt16 u16Flag;
    UInt32 u32SampleRate;
};

class CRecordingSink : public CMixedAudioSink
{
public:
    SInt32 PutMixedAudio(T_AudioFrm* i_pFrm) override
    {
        const AUDIO_FRAME_S* pstFrame = i_pFrm->pstFrame;
        T_MixedFrame stFrame;
        const UInt8* pu8Left = static_cast<const UInt8*>(pstFrame->pVirAddr[0]);
        const UInt8* pu8Right = static_cast<const UInt8*>(pstFrame->pVirAddr[1]);
        stFrame.vecLeft.assign(pu8Left, pu8Left + pstFrame->u32Len);
        stFrame.vecRight.assign(pu8Right, pu8Right + pstFrame->u32Len);
        stFrame.u16Flag = i_pFrm->u16Flag;
        stFrame.u32SampleRate = i_pFrm->u32SampleRate;
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecFrames.push_back(stFrame);
        return 0;
    }
    std::vector<T_MixedFrame> Frames() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecFrames;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecFrames.size();
    }

private:
    mutable std::mutex m_objMutex;
    std::vector<T_MixedFrame> m_vecFrames;
};

// A datagram in the board's format of i_u32Len bytes (header included)
// whose payload bytes are i_u8Fill, or the header only for 24 bytes.
inline std::vector<UInt8> MixDatagram(UInt16 i_u16Seq, UInt32 i_u32Len, UInt8 i_u8Fill)
{
    T_AudioMixPacket stPacket;
    stPacket.SetHeader(i_u16Seq, 0, 0);
    std::vector<UInt8> vecOut(stPacket.au8Header, stPacket.au8Header + AUDIO_MIX_HEADER_LEN);
    if (i_u32Len > AUDIO_MIX_HEADER_LEN)
        vecOut.resize(i_u32Len, i_u8Fill);
    return vecOut;
}

// A UDP socket bound to an address of this host, sending to local ports.
class CDatagramSource
{
public:
    explicit CDatagramSource(const char* i_pszAddr)
    {
        m_s32Fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in stAddr = {};
        stAddr.sin_family = AF_INET;
        inet_aton(i_pszAddr, &stAddr.sin_addr);
        m_bBound = bind(m_s32Fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0;
    }
    ~CDatagramSource() { close(m_s32Fd); }
    bool Bound() const { return m_bBound; }
    void SendTo(UInt16 i_u16Port, const std::vector<UInt8>& i_vecData) const
    {
        sockaddr_in stTo = {};
        stTo.sin_family = AF_INET;
        stTo.sin_port = htons(i_u16Port);
        inet_aton("128.0.0.1", &stTo.sin_addr);
        sendto(m_s32Fd, i_vecData.data(), i_vecData.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
    }

private:
    int m_s32Fd;
    bool m_bBound;
};

#endif
