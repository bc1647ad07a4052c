// The send handler against the media stand-in's decoder channel and audio
// output: one table of destinations, frames and refusals with what reached
// the devices, then the sample-rate restarts and the setters.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mpp/ao.h"
#include "mpp/vdec.h"

#include "handlertestutil.h"
#include "mediaao.h"
#include "mediavdec.h"
#include "videotestutil.h"
#include "waitfor.h"

namespace {
const AUDIO_DEV AO_DEV = 4;

// Holds a started decoder and a started audio output, plus one valid access unit and one valid PCM
// frame that the tests send repeatedly.
class SendHandlerTest : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        m_objVdec.m_PicSize = MPP_PIC_1920x1200;
        ASSERT_TRUE(m_objVdec.Start(FALSE, TRUE));
        m_objAo.m_SampleRate = 48000;
        m_objAo.m_BitWidth = AUDIO_BIT_WIDTH_16;
        m_objAo.m_FrmNum = 8;
        ASSERT_TRUE(m_objAo.Start());
        CMediaVdec::Instance().SetCapture(0, true);
        m_stAu = {m_au8Au, sizeof(m_au8Au), 40000};
        m_stPcm.enBitwidth = AUDIO_BIT_WIDTH_16;
        m_stPcm.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        // The frame only points at the fixture's sample vectors, so these must not be resized
        // while it is in use.
        m_stPcm.pVirAddr[0] = m_as16Left.data();
        m_stPcm.pVirAddr[1] = m_as16Right.data();
        // The length is in bytes per channel: 480 samples of 16 bits make 960.
        m_stPcm.u32Len = 960;
        // Starting the devices leaves its own entries, which would otherwise be counted as
        // restarts or errors by the tests.
        Media().Journal().Clear();
        Log().Clear();
    }
    void TearDown() override
    {
        // The devices are stopped before the base class takes down the platform they run on.
        m_objAo.Stop();
        m_objVdec.Stop();
        VideoTest::TearDown();
    }
    size_t Sends(const std::string& i_strPrefix) { return Media().Journal().EntriesStartingWith(i_strPrefix).size(); }
    size_t AoSends() { return Sends("AO send 4:0"); }
    // The send handler's own error lines (the device wrappers log theirs).
    size_t HandlerErrors()
    {
        // A line is counted once for each piece it contains, so an error expected to count as one
        // must match just one of the three.
        size_t u32Count = 0;
        for (const char* pszPiece : {"frame lost", "Process", "CSendHandler"})
            u32Count += Log().Count(300, pszPiece);
        return u32Count;
    }
    // Setting up the device writes an attribute entry, so with the journal cleared after the start
    // each such entry stands for a restart.
    size_t AoRestarts() { return Sends("AO attr 4"); }
    // The counts the handler's "audio frame lost" lines report, in order.
    std::vector<UInt32> LossReports()
    {
        static const char* const kText = "audio frame lost, frames lost since the last report: ";
        std::vector<UInt32> vecCounts;
        for (const CLogCapture::Line& stLine : Log().Lines()) {
            size_t nAt = stLine.strText.find(kText);
            // The number follows the fixed text directly, and strtoul stops at the first character
            // that is not a digit.
            if (stLine.s32Priority == 300 && nAt != std::string::npos)
                vecCounts.push_back(
                    static_cast<UInt32>(std::strtoul(stLine.strText.c_str() + nAt + std::strlen(kText), nullptr, 10)));
        }
        return vecCounts;
    }

    CVDEC m_objVdec{0};
    CAO m_objAo{AO_DEV};
    HI_U8 m_au8Au[6] = {0, 0, 0, 1, 0x09, 0xF0};
    VDEC_STREAM_S m_stAu{};
    // The parentheses matter: braces would make a vector of the two values 480 and 100 instead of
    // 480 equal samples.
    std::vector<int16_t> m_as16Left = std::vector<int16_t>(480, 100), m_as16Right = std::vector<int16_t>(480, -100);
    AUDIO_FRAME_S m_stPcm{};
};

// One row of the table: the destinations given to the constructor, the frame, how many sends in a
// row the device refuses, and what must come out.
struct T_SendCase {
    const char* pszName;
    SInt32 s32VideoType;
    bool bVdec;
    SInt32 s32AudioType;
    bool bAo;
    UInt32 u32DataType;
    bool bFrame; // frame record present
    UInt32 u32VdecRefusals;
    UInt32 u32AoRefusals;
    SInt32 s32Result;
    size_t u32VdecCalls;    // sends offered to the decoder
    size_t u32VdecAccepted; // access units it took
    size_t u32AoCalls;
    const char* pszError; // the one priority-300 line, or none
};

// Result 1 means the device took the frame, 0 that it was not delivered, and -1 that it could not
// be handled. The decoder is tried twice and the output five times: after four refusals the fifth
// send succeeds with result 1, while five refusals give 0 and one error line. A destination type
// that does not fit gives 0 without a log line.
const T_SendCase SEND_CASES[] = {
    {"video to the decoder only", 0, true, 3, true, 0, true, 0, 0, 1, 1, 1, 0, nullptr},
    {"audio to the output only", 0, true, 3, true, 5, true, 0, 0, 1, 0, 0, 1, nullptr},
    {"reserved video code to the decoder", 0, true, 3, true, 4, true, 0, 0, 1, 1, 1, 0, nullptr},
    {"reserved audio code to the output", 0, true, 3, true, 8, true, 0, 0, 1, 0, 0, 1, nullptr},
    {"audio destination type not 3", 0, true, 2, true, 5, true, 0, 0, 0, 0, 0, 0, nullptr},
    {"video destination type not 0", 1, true, 3, true, 0, true, 0, 0, 0, 0, 0, 0, nullptr},
    {"type 9 handled by no one", 0, true, 3, true, 9, true, 0, 0, -1, 0, 0, 0, nullptr},
    {"decoder refuses once", 0, true, 3, true, 0, true, 1, 0, 1, 2, 1, 0, nullptr},
    {"decoder refuses twice", 0, true, 3, true, 0, true, 2, 0, 0, 2, 0, 0, "video frame lost"},
    {"output refuses four times", 0, true, 3, true, 5, true, 0, 4, 1, 0, 0, 5, nullptr},
    {"output refuses five times", 0, true, 3, true, 5, true, 0, 5, 0, 0, 0, 5, "audio frame lost"},
    {"video without frame record", 0, true, 3, true, 0, false, 0, 0, -1, 0, 0, 0, "VideoProcess2Dec data info null"},
    {"audio without frame record", 0, true, 3, true, 5, false, 0, 0, -1, 0, 0, 0, "AudioProcess2Ao data info null"},
    {"no decoder", 0, false, 3, true, 0, true, 0, 0, -1, 0, 0, 0, "VideoProcess2Dec err, video dst null"},
    {"no audio output", 0, true, 3, false, 5, true, 0, 0, -1, 0, 0, 0, "AudioProcess2Ao err, audio dst null"},
};
} // namespace

TEST_F(SendHandlerTest, FramesReachTheirDeviceAndAreAlwaysForwarded)
{
    for (const T_SendCase& stCase : SEND_CASES) {
        SCOPED_TRACE(stCase.pszName);
        Media().Journal().Clear();
        // Refusals armed for an earlier row must not hit this one.
        Media().Faults().Clear();
        Log().Clear();
        // The captured units are compared with this row's count alone, so the capture has to start
        // empty here.
        CMediaVdec::Instance().SetCapture(0, true);
        // Arming calls 1 to n makes the refusals consecutive from the first send, so they fall on
        // the handler's retries.
        for (UInt32 n = 1; n <= stCase.u32VdecRefusals; ++n)
            Media().Faults().FailNth("HI_MPI_VDEC_SendStream", HI_ERR_VDEC_BUF_FULL, n, "vdec 0");
        for (UInt32 n = 1; n <= stCase.u32AoRefusals; ++n)
            Media().Faults().FailNth("HI_MPI_AO_SendFrame", HI_ERR_AO_BUF_FULL, n);

        std::vector<T_Delivery> vecSeen;
        CCaptureHandler objNext(&vecSeen, 1);
        CSendHandler objSend(stCase.s32VideoType, stCase.bVdec ? &m_objVdec : nullptr, stCase.s32AudioType,
                             stCase.bAo ? &m_objAo : nullptr);
        objSend.AddNextHandler(&objNext);
        void* pFrame = nullptr;
        // The record travels as an untyped pointer, so its real type must agree with the data
        // type: codes below 5 carry a decoder stream, the others here a PCM frame.
        if (stCase.bFrame)
            pFrame = stCase.u32DataType < 5 ? static_cast<void*>(&m_stAu) : static_cast<void*>(&m_stPcm);
        // The last field is the sample rate; 0 leaves the output at its present rate, which is why
        // no restart is expected below.
        stDataDescInfo stInfo{stCase.u32DataType, pFrame, 0};
        UInt8 au8Chunk[188] = {0x47};
        EXPECT_EQ(objSend.process(au8Chunk, sizeof(au8Chunk), &stInfo), stCase.s32Result);

        // The platform journals refused sends only.
        size_t u32Accepted = CMediaVdec::Instance().Captured(0).size();
        EXPECT_EQ(u32Accepted, stCase.u32VdecAccepted);
        // Refused and accepted sends together give the attempts: with one refusal, 1 journalled
        // and 1 captured make 2.
        EXPECT_EQ(Sends("VDEC send 0") + u32Accepted, stCase.u32VdecCalls);
        // Unlike the decoder's, the output's accepted sends are journalled too, so the entries
        // alone are the number of attempts.
        EXPECT_EQ(AoSends(), stCase.u32AoCalls);
        EXPECT_EQ(AoRestarts(), 0u);
        EXPECT_EQ(HandlerErrors(), stCase.pszError ? 1u : 0u);
        if (stCase.pszError) {
            EXPECT_EQ(Log().Count(300, stCase.pszError), 1u);
        }
        // An unhandled type returns -1 but must stay silent at all priorities, not just at 300.
        if (stCase.u32DataType == 9) {
            EXPECT_TRUE(Log().Lines().empty());
        }
        // The chunk is passed on even when the result is 0 or -1, so a lost frame does not starve
        // the handlers behind.
        ASSERT_EQ(vecSeen.size(), 1u);
        // Comparing the pointers shows that the same memory is handed on, not a copy.
        EXPECT_EQ(vecSeen[0].pu8Data, au8Chunk);
        EXPECT_EQ(vecSeen[0].u32Len, sizeof(au8Chunk));
        EXPECT_EQ(vecSeen[0].u32DataType, stCase.u32DataType);
    }
    std::vector<T_VdecChunk> vecAu;
    Media().Faults().Clear();
    CMediaVdec::Instance().SetCapture(0, true);
    CSendHandler objSend(0, &m_objVdec, 3, &m_objAo);
    stDataDescInfo stInfo{0, &m_stAu, 0};
    // With no chunk and no next handler the send still succeeds, because the decoder's bytes and
    // time stamp come from the frame record.
    EXPECT_EQ(objSend.process(nullptr, 0, &stInfo), 1);
    vecAu = CMediaVdec::Instance().Captured(0);
    ASSERT_EQ(vecAu.size(), 1u);
    EXPECT_EQ(vecAu[0].vecData, std::vector<HI_U8>(m_au8Au, m_au8Au + sizeof(m_au8Au)));
    EXPECT_EQ(vecAu[0].u64Pts, 40000u);
}

TEST_F(SendHandlerTest, WithoutDescriptionNothingIsSentOrForwarded)
{
    std::vector<T_Delivery> vecSeen;
    CCaptureHandler objNext(&vecSeen, 1);
    CSendHandler objSend(0, &m_objVdec, 3, &m_objAo);
    objSend.AddNextHandler(&objNext);
    UInt8 au8Chunk[188] = {0x47};
    // Without a description there is no data type to choose a path by, so the call ends before
    // both the devices and the next handler.
    EXPECT_EQ(objSend.process(au8Chunk, sizeof(au8Chunk), nullptr), -1);
    EXPECT_EQ(Log().Count(300, "CSendHandler process para err"), 1u);
    EXPECT_TRUE(vecSeen.empty());
    EXPECT_TRUE(Media().Journal().Entries().empty());
    // The inner routines are called directly because process() returns too early for their own
    // null checks to be reached.
    EXPECT_EQ(objSend.VideoProcess(au8Chunk, 188, nullptr), -1);
    EXPECT_EQ(objSend.AudioProcess(au8Chunk, 188, nullptr), -1);
    EXPECT_EQ(objSend.VideoProcess2Dec(au8Chunk, 188, nullptr), -1);
    EXPECT_EQ(objSend.AudioProcess2Ao(au8Chunk, 188, nullptr), -1);
    EXPECT_EQ(Log().Count(300, "CSendHandler VideoProcess para err"), 1u);
    EXPECT_EQ(Log().Count(300, "CSendHandler AudioProcess para err"), 1u);
    // This text is for a missing description; the table's "VideoProcess2Dec data info null" is for
    // a description without a frame record.
    EXPECT_EQ(Log().Count(300, "VideoProcess2Dec para data info null"), 1u);
    EXPECT_EQ(Log().Count(300, "AudioProcess2Ao para data info null"), 1u);
}

TEST_F(SendHandlerTest, NewSampleRateRestartsTheOutputOnce)
{
    // The stand-in's outputs, like the board's, run at 48000 Hz at most: the
    // restart at 96000 is attempted and the frame is then refused; a rate
    // the output takes restarts it and the frame goes out.
    CSendHandler objSend(0, &m_objVdec, 3, &m_objAo);
    // The steps build on each other. After the failed 96000 step the output keeps that rate, so
    // asking for it again restarts nothing, and rate 0 still loses its frame. Only 32000 brings
    // the output back, and rate 0 then succeeds.
    const struct {
        UInt32 u32Rate;
        SInt32 s32Result;
        bool bRestart;
        SInt32 s32RateAfter;
    } astSteps[] = {{96000, 0, true, 96000}, {96000, 0, false, 96000}, {0, 0, false, 96000},
                    {32000, 1, true, 32000}, {0, 1, false, 32000},     {32000, 1, false, 32000}};
    for (const auto& stStep : astSteps) {
        SCOPED_TRACE(stStep.u32Rate);
        // Cleared for each step, so that the counts below and the final check see only one step's
        // entries.
        Media().Journal().Clear();
        stDataDescInfo stInfo{5, &m_stPcm, stStep.u32Rate};
        EXPECT_EQ(objSend.process(nullptr, 0, &stInfo), stStep.s32Result);
        EXPECT_EQ(m_objAo.m_SampleRate, stStep.s32RateAfter);
        // A lost frame has used up all five attempts; an accepted one needs a single send.
        EXPECT_EQ(AoSends(), stStep.s32Result == 1 ? 1u : 5u);
        EXPECT_EQ(AoRestarts(), stStep.bRestart ? 1u : 0u);
        if (stStep.bRestart) {
            // Stopped and set up at the new rate before the frame is sent.
            std::vector<std::string> vecAo = Media().Journal().EntriesStartingWith("AO ");
            // Stops the test here if entries are missing, since the lines below index the list.
            ASSERT_GE(vecAo.size(), 4u);
            EXPECT_EQ(vecAo[0], "AO disable chn 4:0");
            EXPECT_EQ(vecAo[1], "AO disable 4");
            // rfind with position 0 matches only at the start, so the rest of the entry is left
            // open.
            EXPECT_EQ(vecAo[2].rfind("AO attr 4 " + std::to_string(stStep.u32Rate) + "Hz", 0), 0u) << vecAo[2];
            EXPECT_EQ(vecAo.back().rfind("AO send 4:0 960", 0), 0u) << vecAo.back();
        }
    }
    EXPECT_EQ(Log().Count(600, "ao old sample rate <48000>, new sample rate <96000>"), 1u);
    EXPECT_EQ(Log().Count(600, "ao old sample rate <96000>, new sample rate <32000>"), 1u);
    // The general text must occur no more often than the two exact lines above, so the steps
    // without a restart logged no change.
    EXPECT_EQ(Log().Count(600, "ao old sample rate"), 2u);
    // Three frames lost: the first reported at once, the others when a
    // second has passed since (not on a quick machine).
    std::vector<UInt32> vecReports = LossReports();
    ASSERT_FALSE(vecReports.empty());
    EXPECT_EQ(vecReports[0], 1u);
    EXPECT_LE(vecReports.size(), 3u);
    EXPECT_EQ(Log().Count(300, "audio frame lost"), vecReports.size());
    // The journal holds only the last step, an unchanged rate, so a single send and no restart is
    // left.
    std::vector<std::string> vecLast = Media().Journal().EntriesStartingWith("AO ");
    EXPECT_EQ(vecLast, std::vector<std::string>{"AO send 4:0 960"});
}

// An output that keeps refusing: each lost frame is counted, the first
// reported at once, the rest in one line a second later with their number;
// nothing is lost unreported.
TEST_F(SendHandlerTest, LostAudioFramesAreCountedAndReportedOnceASecond)
{
    Media().Faults().FailAlways("HI_MPI_AO_SendFrame", HI_ERR_AO_BUF_FULL);
    CSendHandler objSend(0, &m_objVdec, 3, &m_objAo);
    stDataDescInfo stInfo{5, &m_stPcm, 0};
    // Taken before the first loss, so the measured time cannot be shorter than the gap between the
    // two reports.
    auto tFirst = std::chrono::steady_clock::now();
    UInt32 u32Lost = 0;
    // Frames keep being lost until the second report; each takes the
    // handler's retries (some 24 ms).
    EXPECT_TRUE(WaitFor([&] {
        // The condition itself does the work: each time it is evaluated, one more frame is sent
        // and lost.
        EXPECT_EQ(objSend.process(nullptr, 0, &stInfo), 0);
        ++u32Lost;
        return LossReports().size() >= 2;
    }));
    double f64Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tFirst).count();
    std::vector<UInt32> vecReports = LossReports();
    ASSERT_EQ(vecReports.size(), 2u);
    EXPECT_EQ(vecReports[0], 1u);
    // Waiting stops at the very frame that brought the second report, so no loss is left
    // uncounted: 1 plus the second number is the total.
    EXPECT_EQ(vecReports[0] + vecReports[1], u32Lost);
    // At some 24 ms a frame, about 40 losses can gather in the second between the reports, so the
    // second line must stand for more than one.
    EXPECT_GT(vecReports[1], 1u);
    EXPECT_GE(f64Ms, 1000.0);
    EXPECT_EQ(Log().Count(300, "audio frame lost"), 2u);
    Media().Faults().Clear();
}

TEST_F(SendHandlerTest, SettersSelectRoutinesOnlyForTheirTypes)
{
    CSendHandler objSend;
    stDataDescInfo stVideo{0, &m_stAu, 0}, stAudio{5, &m_stPcm, 0};
    // A handler without destinations has no routine to run, so it gives 0 rather than the error
    // -1.
    EXPECT_EQ(objSend.process(nullptr, 0, &stVideo), 0);
    EXPECT_EQ(objSend.process(nullptr, 0, &stAudio), 0);
    // Types 0 and 3 are the ones that select the decoder and output routines.
    objSend.SetVideoDst(0, &m_objVdec);
    objSend.SetAudioDst(3, &m_objAo);
    EXPECT_EQ(objSend.process(nullptr, 0, &stVideo), 1);
    EXPECT_EQ(objSend.process(nullptr, 0, &stAudio), 1);
    // Another type keeps the routine, which then refuses the destination.
    objSend.SetDst(1, &m_objVdec, 2, &m_objAo);
    // The result tells the two cases apart: a handler built with a wrong type has no routine and
    // returns 0, while here the earlier routine is still set, checks the type and returns -1.
    EXPECT_EQ(objSend.process(nullptr, 0, &stVideo), -1);
    EXPECT_EQ(objSend.process(nullptr, 0, &stAudio), -1);
    EXPECT_EQ(Log().Count(300, "VideoProcess2Dec err, video dst type <1>"), 1u);
    EXPECT_EQ(Log().Count(300, "AudioProcess2Ao err, audio dst type <2>"), 1u);
    // Of the three video and three audio calls only the middle pair reached a device.
    EXPECT_EQ(CMediaVdec::Instance().Captured(0).size(), 1u);
    EXPECT_EQ(AoSends(), 1u);
    // The dispatch branches refuse the other family.
    EXPECT_EQ(objSend.VideoProcess(nullptr, 0, &stAudio), -1);
    EXPECT_EQ(objSend.AudioProcess(nullptr, 0, &stVideo), -1);
    EXPECT_EQ(Log().Count(300, "CSendHandler VideoProcess unknown data type"), 1u);
    // The text is matched letter for letter with the handler's log line, spelling included, so the
    // two have to change together.
    EXPECT_EQ(Log().Count(300, "CSendHandler AudioProcess unkonwn data type"), 1u);
}
