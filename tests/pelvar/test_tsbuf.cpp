// The TS recorder's buffer pool: where chunks start new buffers, how the
// pool grows and refuses, and a pushing and a draining thread at once.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "tsbuf.h"

namespace {

const UInt32 SIZE = 4 * 1316; // four full chunks per buffer

struct Block {
    std::string strData;
    SInt32 s32First, s32Last;
    UInt16 u16W, u16H;
};

// Takes every full buffer out of the pool (and gives it back).
std::vector<Block> Drain(CTSBuf& io_objBuf)
{
    std::vector<Block> vec;
    for (;;) {
        T_TSBufBlock* p = nullptr;
        io_objBuf.PopFull(&p);
        if (p == nullptr)
            return vec;
        vec.push_back({std::string(p->pData, p->u32Used), p->s32FirstType, p->s32LastType, p->u16Width, p->u16Height});
        io_objBuf.PushFree(p);
    }
}

std::string Chunk(char i_c, UInt32 i_u32Len = 1316)
{
    return std::string(i_u32Len, i_c);
}

SInt32 Push(CTSBuf& io_objBuf, const std::string& i_str, SInt32 i_s32Type, UInt16 i_u16W = 1920, UInt16 i_u16H = 1080)
{
    return io_objBuf.Push(i_str.data(), UInt32(i_str.size()), i_s32Type, i_u16W, i_u16H);
}

TEST(TSBuf, KeyPicturesSizeChangesAndRoomStartBuffers)
{
    CTSBuf objBuf(SIZE, 4, 10);
    objBuf.SetState(1);
    // Audio first: no size; then SEI/parameter sets, a key picture in two
    // chunks, P slices, audio, a key picture of a new size, and a P slice
    // that no longer fits.
    ASSERT_EQ(1, Push(objBuf, Chunk('a', 188), 5, 0, 0));
    ASSERT_EQ(1, Push(objBuf, Chunk('s', 376), 4));
    ASSERT_EQ(1, Push(objBuf, Chunk('K'), 1)); // starts a buffer
    ASSERT_EQ(1, Push(objBuf, Chunk('k'), 1)); // continues it
    ASSERT_EQ(1, Push(objBuf, Chunk('p'), 3));
    ASSERT_EQ(1, Push(objBuf, Chunk('b', 188), 5, 0, 0)); // audio changes no size
    ASSERT_EQ(1, Push(objBuf, Chunk('q'), 3));
    ASSERT_EQ(1, Push(objBuf, Chunk('r'), 3));                 // no room: next buffer, first type 3
    ASSERT_EQ(1, Push(objBuf, Chunk('S', 188), 4, 1280, 720)); // size change: next buffer
    ASSERT_EQ(1, Push(objBuf, Chunk('L'), 1, 1280, 720));      // key picture: next buffer
    ASSERT_EQ(1, Push(objBuf, Chunk('l'), 1, 1280, 720));
    ASSERT_EQ(1, Push(objBuf, Chunk('c', 188), 5, 0, 0));
    objBuf.SwitchBuffer();

    std::vector<Block> vec = Drain(objBuf);
    ASSERT_EQ(5u, vec.size());
    EXPECT_EQ(Chunk('a', 188) + Chunk('s', 376), vec[0].strData);
    EXPECT_EQ(6, vec[0].s32First); // an audio chunk sets no first type
    EXPECT_EQ(4, vec[0].s32Last);
    EXPECT_EQ(1920, vec[0].u16W);
    EXPECT_EQ(Chunk('K') + Chunk('k') + Chunk('p') + Chunk('b', 188), vec[1].strData);
    EXPECT_EQ(1, vec[1].s32First);
    EXPECT_EQ(5, vec[1].s32Last);
    EXPECT_EQ(1920, vec[1].u16W);
    EXPECT_EQ(1080, vec[1].u16H);
    EXPECT_EQ(Chunk('q') + Chunk('r'), vec[2].strData);
    EXPECT_EQ(3, vec[2].s32First);
    EXPECT_EQ(Chunk('S', 188), vec[3].strData);
    EXPECT_EQ(4, vec[3].s32First);
    EXPECT_EQ(1280, vec[3].u16W);
    EXPECT_EQ(720, vec[3].u16H);
    EXPECT_EQ(Chunk('L') + Chunk('l') + Chunk('c', 188), vec[4].strData);
    EXPECT_EQ(1, vec[4].s32First);
    EXPECT_EQ(1280, vec[4].u16W);
}

TEST(TSBuf, KeyPictureLongerThanABufferContinuesWithKeyType)
{
    CTSBuf objBuf(SIZE, 4, 10);
    objBuf.SetState(1);
    ASSERT_EQ(1, Push(objBuf, Chunk('p'), 3));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(1, Push(objBuf, Chunk(char('A' + i)), 1));
    ASSERT_EQ(1, Push(objBuf, Chunk('p'), 3));
    objBuf.SwitchBuffer();
    std::vector<Block> vec = Drain(objBuf);
    ASSERT_EQ(3u, vec.size());
    EXPECT_EQ(1, vec[1].s32First);
    EXPECT_EQ(1, vec[1].s32Last);
    // The rest of the key picture: first type 1 too, but it follows a
    // buffer that ended inside the same key picture.
    EXPECT_EQ(Chunk('E') + Chunk('F') + Chunk('p'), vec[2].strData);
    EXPECT_EQ(1, vec[2].s32First);
    EXPECT_EQ(3, vec[2].s32Last);
}

TEST(TSBuf, BufferBegunByAudioTakesThePictureSizeAfterIt)
{
    CTSBuf objBuf(SIZE, 4, 10);
    objBuf.SetState(1);
    ASSERT_EQ(1, Push(objBuf, Chunk('p', 4 * 1316), 3));
    ASSERT_EQ(1, Push(objBuf, Chunk('a', 188), 5, 0, 0)); // no room: begins the next buffer
    ASSERT_EQ(1, Push(objBuf, Chunk('q'), 3));
    ASSERT_EQ(1, Push(objBuf, Chunk('S', 188), 4, 1280, 720)); // new size: next buffer
    objBuf.SwitchBuffer();
    std::vector<Block> vec = Drain(objBuf);
    ASSERT_EQ(3u, vec.size());
    EXPECT_EQ(Chunk('a', 188) + Chunk('q'), vec[1].strData);
    EXPECT_EQ(5, vec[1].s32First);
    EXPECT_EQ(1920, vec[1].u16W);
    EXPECT_EQ(1080, vec[1].u16H);
    EXPECT_EQ(Chunk('S', 188), vec[2].strData);
    EXPECT_EQ(1280, vec[2].u16W);
}

TEST(TSBuf, RefusesBadChunksAndChunksWhileNotTaking)
{
    CLogCapture objLog;
    CTSBuf objBuf(SIZE, 2, 2);
    const std::string str = Chunk('x');
    EXPECT_EQ(0, Push(objBuf, str, 3)); // state 0
    EXPECT_EQ(1u, objLog.Count(300, "TsBufPush m_bIsInit=0, u32BufLen=1316"));
    objBuf.SetState(1);
    EXPECT_EQ(0, objBuf.Push(str.data(), 0, 3, 1920, 1080));
    EXPECT_EQ(0, objBuf.Push(nullptr, 188, 3, 1920, 1080));
    EXPECT_EQ(0, Push(objBuf, Chunk('y', SIZE + 1), 3));
    EXPECT_EQ(1u, objLog.Count(300, "ts buf len<5264>, data len<5265>, err"));
    EXPECT_EQ(1, Push(objBuf, Chunk('z', SIZE), 3)); // exactly one buffer
    objBuf.SetState(0);
    EXPECT_EQ(0, Push(objBuf, str, 3));
    objBuf.SwitchBuffer();
    std::vector<Block> vec = Drain(objBuf);
    ASSERT_EQ(1u, vec.size());
    EXPECT_EQ(Chunk('z', SIZE), vec[0].strData);
}

TEST(TSBuf, GrowsToMaximumPlusOneThenRefusesUntilBuffersComeBack)
{
    CLogCapture objLog;
    CTSBuf objBuf(SIZE, 8, 10);
    objBuf.SetState(1);
    EXPECT_EQ(8u, objBuf.GetBufferCount());
    // Each key picture after a P slice takes a buffer of its own.
    UInt32 u32Pictures = 0;
    for (; u32Pictures < 11; ++u32Pictures) {
        ASSERT_EQ(1, Push(objBuf, Chunk('K'), 1));
        ASSERT_EQ(1, Push(objBuf, Chunk('P'), 3));
        EXPECT_EQ(u32Pictures < 8 ? 8u : u32Pictures + 1, objBuf.GetBufferCount()) << u32Pictures;
    }
    EXPECT_EQ(11u, objBuf.GetBufferCount()); // the eleventh came when ten existed and none was free
    EXPECT_EQ(0u, objLog.Count("freeList no buf"));

    // Full: the current buffer joins the queue, then every chunk is refused.
    EXPECT_EQ(0, Push(objBuf, Chunk('K'), 1));
    EXPECT_EQ(0, Push(objBuf, Chunk('P'), 3));
    EXPECT_EQ(0, Push(objBuf, Chunk('P'), 3));
    EXPECT_EQ(3u, objLog.Count(300, "TsBufPush, freeList no buf"));
    EXPECT_EQ(11u, objBuf.GetBufferCount());
    EXPECT_EQ(11, objBuf.GetCount(nullptr));

    // The writer gives one back: a key picture is taken at once, the empty
    // buffer it got serving as its own (no second free buffer needed).
    T_TSBufBlock* p = nullptr;
    objBuf.PopFull(&p);
    ASSERT_NE(nullptr, p);
    objBuf.PushFree(p);
    EXPECT_EQ(1, Push(objBuf, Chunk('N'), 1));
    EXPECT_EQ(1, Push(objBuf, Chunk('n'), 3));
    EXPECT_EQ(11u, objBuf.GetBufferCount());
    SInt32 s32Full = -1;
    EXPECT_EQ(10, objBuf.GetCount(&s32Full));
    EXPECT_EQ(10, s32Full);
}

// One thread pushes numbered chunks of mixed types, another drains the
// queue as the writer does; everything taken comes out in order.
TEST(TSBuf, PushingAndDrainingThreadsKeepOrder)
{
    CTSBuf objBuf(64 * 1316, 2, 3);
    objBuf.SetState(1);
    std::atomic<bool> bDone(false);
    std::string strOut;
    std::thread objWriter([&] {
        for (;;) {
            bool bLast = bDone.load();
            if (objBuf.WaitFull(1)) {
                for (const Block& b : Drain(objBuf))
                    strOut += b.strData;
            } else if (bLast) {
                return;
            }
        }
    });
    std::string strIn;
    const SInt32 aTypes[] = {4, 1, 1, 3, 5, 3, 3, 5};
    for (UInt32 i = 0; i < 20000; ++i) {
        std::string str(188 * (1 + i % 7), char('a' + i % 26));
        memcpy(&str[0], &i, sizeof i);
        SInt32 s32Type = aTypes[i % 8];
        if (Push(objBuf, str, s32Type, s32Type == 5 ? 0 : 1920, s32Type == 5 ? 0 : 1080) == 1)
            strIn += str;
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    objBuf.SetState(0);
    objBuf.SwitchBuffer();
    bDone = true;
    objWriter.join();
    strOut += [&] {
        std::string s;
        for (const Block& b : Drain(objBuf))
            s += b.strData;
        return s;
    }();
    EXPECT_GT(strIn.size(), 0u);
    EXPECT_TRUE(strIn == strOut) << strIn.size() << " pushed, " << strOut.size() << " drained";
}

} // namespace
