// Helpers of the stream sender tests: encoder records built by hand (packs
// pointing into the test's own buffers, optionally wrapped in two
// segments), audio records, the base runtime as a program starts it, and
// the reading of frame information headers.
#ifndef TESTS_SUPPORT_SENDERTESTUTIL_H
#define TESTS_SUPPORT_SENDERTESTUTIL_H

#include <cstring>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/eventthread.h"
#include "baselib/globals.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"

#include "common/avframe.h"

#include "encoder/streamsender.h"

// Base runtime in the program's start-up order: one task pool of two
// threads, the event thread, the interface name.
class CSenderTestEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CTaskThreadPool::AddThreadPools(1);
        CTaskThreadPool::AddThreads(0, 2, 0, 0);
        select_startevents();
        CSocket::s_pEventThread = new CEventThread;
        CSocket::s_pEventThread->Start();
        CSocketUtils::Initialize(FALSE);
        InitEthSelect();
    }
};

// One encoder frame: packs whose bytes live in this object.
class CTestFrame
{
public:
    // One pack of data type i_u32Type; with i_u32Wrap > 0 the bytes are cut
    // into two segments, the second holding i_u32Wrap bytes.
    CTestFrame& Pack(UInt32 i_u32Type, const std::vector<UInt8>& i_vecBytes, UInt64 i_u64PTS, UInt32 i_u32Wrap = 0)
    {
        m_deqBytes.push_back(i_vecBytes);
        const std::vector<UInt8>& vecOwn = m_deqBytes.back();
        VENC_PACK_S stPack;
        std::memset(&stPack, 0, sizeof(stPack));
        const UInt32 u32Len = static_cast<UInt32>(vecOwn.size());
        const UInt32 u32Wrap = i_u32Wrap < u32Len ? i_u32Wrap : 0;
        stPack.pu8Addr[0] = const_cast<UInt8*>(vecOwn.data());
        stPack.u32Len[0] = u32Len - u32Wrap;
        if (u32Wrap > 0) {
            stPack.pu8Addr[1] = const_cast<UInt8*>(vecOwn.data()) + (u32Len - u32Wrap);
            stPack.u32Len[1] = u32Wrap;
        }
        stPack.u64PTS = i_u64PTS;
        stPack.DataType.enH264EType = static_cast<H264E_NALU_TYPE_E>(i_u32Type);
        m_vecPacks.push_back(stPack);
        return *this;
    }
    // A pack of i_u32Len bytes: a start code, the NAL header of the type,
    // then a counting pattern.
    CTestFrame& Nal(UInt32 i_u32Type, UInt32 i_u32Len, UInt64 i_u64PTS, UInt32 i_u32Wrap = 0)
    {
        return Pack(i_u32Type, NalBytes(i_u32Type, i_u32Len), i_u64PTS, i_u32Wrap);
    }
    static std::vector<UInt8> NalBytes(UInt32 i_u32Type, UInt32 i_u32Len)
    {
        std::vector<UInt8> vec(i_u32Len);
        for (UInt32 i = 0; i < i_u32Len; ++i)
            vec[i] = static_cast<UInt8>(i * 7 + 3);
        const UInt8 au8Head[5] = {0, 0, 0, 1, static_cast<UInt8>(0x60 | (i_u32Type & 0x1F))};
        for (UInt32 i = 0; i < 5 && i < i_u32Len; ++i)
            vec[i] = au8Head[i];
        return vec;
    }
    T_VideoFrameDesc* Desc(UInt8 i_u8Rate = 60, UInt8 i_u8Protected = 0)
    {
        std::memset(&m_stStream, 0, sizeof(m_stStream));
        m_stStream.pstPack = m_vecPacks.data();
        m_stStream.u32PackCount = static_cast<UInt32>(m_vecPacks.size());
        std::memset(&m_stDesc, 0, sizeof(m_stDesc));
        m_stDesc.pstStream = &m_stStream;
        m_stDesc.u8FrameRate = i_u8Rate;
        m_stDesc.u8SrcProtected = i_u8Protected;
        m_stDesc.s32GopLen = 60;
        return &m_stDesc;
    }

private:
    std::deque<std::vector<UInt8>> m_deqBytes; // stable addresses
    std::vector<VENC_PACK_S> m_vecPacks;
    VENC_STREAM_S m_stStream;
    T_VideoFrameDesc m_stDesc;
};

// One stereo audio frame of L bytes per channel.
class CTestAudio
{
public:
    CTestAudio(UInt32 i_u32Len, UInt64 i_u64PTS, UInt32 i_u32Rate = 48000, UInt16 i_u16Flag = 0)
        : m_vecLeft(i_u32Len), m_vecRight(i_u32Len)
    {
        for (UInt32 i = 0; i < i_u32Len; ++i) {
            m_vecLeft[i] = static_cast<UInt8>(i);
            m_vecRight[i] = static_cast<UInt8>(0x80 + i);
        }
        std::memset(&m_stFrame, 0, sizeof(m_stFrame));
        m_stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
        m_stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        m_stFrame.pVirAddr[0] = m_vecLeft.data();
        m_stFrame.pVirAddr[1] = m_vecRight.data();
        m_stFrame.u64TimeStamp = i_u64PTS;
        m_stFrame.u32Len = i_u32Len;
        m_stFrm.u64PTS = i_u64PTS;
        m_stFrm.u32OwnKind = 1;
        m_stFrm.pstFrame = &m_stFrame;
        m_stFrm.u32SampleRate = i_u32Rate;
        m_stFrm.u16Flag = i_u16Flag;
    }
    // Every sample pair of the frame set to these values.
    void Fill(UInt16 i_u16Left, UInt16 i_u16Right)
    {
        for (size_t i = 0; i + 1 < m_vecLeft.size(); i += 2) {
            std::memcpy(&m_vecLeft[i], &i_u16Left, 2);
            std::memcpy(&m_vecRight[i], &i_u16Right, 2);
        }
    }
    T_AudioFrm* Frm() { return &m_stFrm; }
    std::vector<UInt8> m_vecLeft, m_vecRight;

private:
    AUDIO_FRAME_S m_stFrame;
    T_AudioFrm m_stFrm;
};

inline UInt32 BE16(const std::vector<UInt8>& v, size_t o)
{
    return static_cast<UInt32>(v[o] << 8 | v[o + 1]);
}
inline UInt32 BE32(const std::vector<UInt8>& v, size_t o)
{
    return BE16(v, o) << 16 | BE16(v, o + 2);
}
inline UInt64 BE64(const std::vector<UInt8>& v, size_t o)
{
    return static_cast<UInt64>(BE32(v, o)) << 32 | BE32(v, o + 4);
}

#endif
