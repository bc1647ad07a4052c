// The stand-in's exit handlers and destructors end within a bound whoever
// holds its locks: a forked child calls exit() while a thread of its own
// keeps the platform lock, or with copies of its parent's unit threads
// (which do not run in the child) and of a lock that a parent's thread held
// at the fork; the child must end, with status 0, within the bound.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boardfile.h"
#include "mediaai.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mediavdec.h"
#include "mediavenc.h"
#include "mediavi.h"
#include "mediavo.h"
#include "mpi_ai.h"
#include "mpi_vdec.h"
#include "mpi_venc.h"
#include "vencsynthetic.h"
#include "waitfor.h"

namespace {
const AUDIO_DEV AUDIO_DEVICE = 0;
const int FORKS = 20;

CMediaPlatform& Media()
{
    return CMediaPlatform::Instance();
}

// Holds the platform lock on a thread of its own, until Release() or, when
// never released, until the process ends.
class CLockHolder
{
public:
    CLockHolder()
    {
        std::thread([this] {
            Media().Mutex().lock();
            std::unique_lock<std::mutex> objLock(m_objLock);
            m_bHolding = true;
            m_objCv.notify_all();
            m_objCv.wait(objLock, [this] { return m_bRelease; });
            Media().Mutex().unlock();
            m_bHolding = false;
            m_objCv.notify_all();
        }).detach();
        std::unique_lock<std::mutex> objLock(m_objLock);
        m_objCv.wait(objLock, [this] { return m_bHolding; });
    }
    void Release()
    {
        std::unique_lock<std::mutex> objLock(m_objLock);
        m_bRelease = true;
        m_objCv.notify_all();
        m_objCv.wait(objLock, [this] { return !m_bHolding; });
    }

private:
    std::mutex m_objLock;
    std::condition_variable m_objCv;
    bool m_bHolding = false;
    bool m_bRelease = false;
};

AIO_ATTR_S AudioAttr()
{
    AIO_ATTR_S stAttr{};
    stAttr.enSamplerate = AUDIO_SAMPLE_RATE_48000;
    stAttr.enBitwidth = AUDIO_BIT_WIDTH_16;
    stAttr.enSoundmode = AUDIO_SOUND_MODE_MONO;
    stAttr.u32FrmNum = 2;
    stAttr.u32PtNumPerFrm = 480;
    stAttr.u32ChnCnt = 1;
    return stAttr;
}

// A fork whose child runs i_fnChild and then calls exit(0). The child's
// status once it ended within i_s32Ms (scaled); -1 when it did not (then
// it is killed).
int ChildExitStatus(const std::function<void()>& i_fnChild, int i_s32Ms)
{
    fflush(nullptr);
    pid_t s32Child = fork();
    if (s32Child < 0)
        return -2;
    if (s32Child == 0) {
        i_fnChild();
        exit(0);
    }
    int s32Status = 0;
    pid_t s32Done = 0;
    const bool bEnded = WaitFor(
        [&] {
            s32Done = waitpid(s32Child, &s32Status, WNOHANG);
            return s32Done != 0;
        },
        i_s32Ms);
    if (!bEnded) {
        kill(s32Child, SIGKILL);
        waitpid(s32Child, &s32Status, 0);
        return -1;
    }
    return s32Done == s32Child ? s32Status : -2;
}

class MediaExitTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Every unit with an exit handler or a destructor that ends threads.
        CMediaVdec::Instance();
        CMediaVenc::Instance();
        CMediaVi::Instance();
        CMediaVo::Instance();
        CMediaAi::Instance();
    }
    void TearDown() override { Media().Reset(); }
};

struct T_ExitCase {
    const char* pszWhat;
    // Forks made: a parent's thread holds its unit's locks for moments
    // only, which a fork may or may not catch.
    int s32Forks;
    // In the parent before the fork (under ASSERT_NO_FATAL_FAILURE); what
    // it returns is kept until the child ended.
    std::function<std::shared_ptr<void>()> fnParent;
    // In the child before it calls exit(0).
    std::function<void()> fnChild;
};

TEST_F(MediaExitTest, ChildExitsWithinTheBoundWhoeverHoldsTheLocks)
{
    const T_ExitCase astCases[] = {
        {"nothing held: the child's own decoder channel and capture are stopped", 1, nullptr,
         [] {
             VDEC_CHN_ATTR_S stAttr = DecoderAttr(640, 480);
             if (HI_MPI_VDEC_CreateChn(0, &stAttr) != HI_SUCCESS || HI_MPI_VI_EnableChn(0) != HI_SUCCESS)
                 _exit(3);
         }},
        {"a thread of the child holds the platform lock for good", 1, nullptr,
         [] {
             VDEC_CHN_ATTR_S stAttr = DecoderAttr(640, 480);
             if (HI_MPI_VDEC_CreateChn(0, &stAttr) != HI_SUCCESS || HI_MPI_VI_EnableChn(0) != HI_SUCCESS)
                 _exit(3);
             new CLockHolder();
         }},
        {"a thread of the parent held the platform lock at the fork", 1,
         [] {
             auto pHolder = std::make_shared<CLockHolder>();
             return std::shared_ptr<void>(pHolder.get(), [pHolder](void*) { pHolder->Release(); });
         },
         nullptr},
        {"the parent's decoder channel", 1,
         [] {
             VDEC_CHN_ATTR_S stAttr = DecoderAttr(640, 480);
             EXPECT_EQ(HI_MPI_VDEC_CreateChn(1, &stAttr), HI_SUCCESS);
             return std::shared_ptr<void>();
         },
         nullptr},
        {"the parent's encoder channel, making frames", FORKS,
         [] {
             T_VencSynthetic stSynth;
             stSynth.u32Fps = 1000;
             stSynth.u32PBytes = 20000;
             CMediaVenc::Instance().SetSynthetic(1, &stSynth);
             VENC_CHN_ATTR_S stAttr = VbrAttr();
             EXPECT_EQ(HI_MPI_VENC_CreateGroup(1), HI_SUCCESS);
             EXPECT_EQ(HI_MPI_VENC_CreateChn(1, &stAttr), HI_SUCCESS);
             EXPECT_EQ(HI_MPI_VENC_RegisterChn(1, 1), HI_SUCCESS);
             EXPECT_EQ(HI_MPI_VENC_StartRecvPic(1), HI_SUCCESS);
             return std::shared_ptr<void>();
         },
         nullptr},
        {"the parent's capture channel at its highest rate", FORKS,
         [] {
             CBoardFile::Instance().SetInput("vi.0.timing", "320x180@240");
             EXPECT_EQ(HI_MPI_VI_EnableChn(0), HI_SUCCESS);
             return std::shared_ptr<void>();
         },
         nullptr},
        {"the parent's audio input channel", FORKS,
         [] {
             AIO_ATTR_S stAttr = AudioAttr();
             EXPECT_EQ(HI_MPI_AI_SetPubAttr(AUDIO_DEVICE, &stAttr), HI_SUCCESS);
             EXPECT_EQ(HI_MPI_AI_Enable(AUDIO_DEVICE), HI_SUCCESS);
             EXPECT_EQ(HI_MPI_AI_EnableChn(AUDIO_DEVICE, 0), HI_SUCCESS);
             return std::shared_ptr<void>();
         },
         nullptr},
    };
    // A stuck lock costs one wait of the bound; the rest is slack for a
    // loaded machine.
    const int s32BoundMs = CMediaPlatform::EXIT_LOCK_MS + 8000;
    for (const T_ExitCase& stCase : astCases) {
        SCOPED_TRACE(stCase.pszWhat);
        Media().Reset();
        ASSERT_NO_FATAL_FAILURE(StartMediaSystem(16));
        ASSERT_NO_FATAL_FAILURE(SetUpCapture(0, 0, RECT_S{0, 0, 320, 180}, SIZE_S{320, 180}));
        std::shared_ptr<void> pKept;
        if (stCase.fnParent)
            pKept = stCase.fnParent();
        int s32Status = 0;
        for (int i = 0; i < stCase.s32Forks && s32Status == 0; ++i)
            s32Status = ChildExitStatus(
                stCase.fnChild ? stCase.fnChild : [] {}, s32BoundMs);
        pKept.reset();
        CBoardFile::Instance().Clear();
        EXPECT_NE(s32Status, -1) << "the child did not exit within " << ScaledMs(s32BoundMs) << " ms";
        EXPECT_NE(s32Status, -2) << "fork or waitpid failed: " << strerror(errno);
        if (s32Status >= 0) {
            EXPECT_TRUE(WIFEXITED(s32Status) && WEXITSTATUS(s32Status) == 0)
                << "the child ended with status 0x" << std::hex << s32Status;
        }
    }
}
} // namespace
