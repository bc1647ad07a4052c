// The MJPEG preview in a sandboxed host: pictures cut into datagrams behind
// the 32-byte header (received on a real socket), the encoder's synthetic
// pictures through the whole sending path to 127.0.0.1 port 20000, the
// settings as the encoder stand-in's journal records them, UpdateConfig
// against the real parameter file, and the second StartSender.
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp.h"

#include "encoder/mjpegencoder.h"

#include "logcapture.h"
#include "mediaplatform.h"
#include "mediavenc.h"
#include "mjpgstreamsender.h"
#include "readtasktestutil.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "waitfor.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);

// A UDP socket bound to 127.0.0.1:port collecting what arrives.
class CLoopbackReceiver
{
public:
    // Neither a failed socket nor a failed bind is reported here. Both leave Ok() false, since
    // binding descriptor -1 fails too, so a test asserts Ok() before it waits for datagrams.
    explicit CLoopbackReceiver(UInt16 i_u16Port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(i_u16Port);
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int s32Buf = 8 << 20;
        // Asks for 8 MiB, so bursts that arrive while the test is not reading are queued instead
        // of dropped. The FORCE variant passes the system's limit but needs network admin rights.
        // The result is ignored, so without them the default size stays.
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &s32Buf, sizeof(s32Buf));
        m_bOk = bind(m_fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0;
    }
    ~CLoopbackReceiver() { close(m_fd); }
    bool Ok() const { return m_bOk; }
    // The next datagram within i_s32Ms, or an empty one.
    std::vector<UInt8> Next(int i_s32Ms = 5000)
    {
        pollfd stPoll{m_fd, POLLIN, 0};
        // A time-out and a poll error both give the empty vector. With 0 ms the call only takes
        // what is already queued.
        if (poll(&stPoll, 1, i_s32Ms) != 1)
            return {};
        // Larger than the largest UDP payload, so a datagram is never cut short and its size can
        // be compared exactly.
        std::vector<UInt8> vec(65536);
        ssize_t n = recv(m_fd, vec.data(), vec.size(), 0);
        vec.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return vec;
    }
    // Drops everything queued.
    void Drain()
    {
        // Ends the first time the queue is found empty. A sender that is still running can queue
        // more right afterwards.
        while (!Next(0).empty()) {
        }
    }

private:
    int m_fd;
    bool m_bOk = false;
};

// Sizes and position bytes of the datagrams of one picture.
struct T_Piece {
    // Header included: a full piece is 32 + 1400 = 1432 bytes.
    size_t nSize;
    // Expected at byte 17 of the datagram. The tables use 0x11 for the first piece, 0x12 for a
    // middle one, 0x14 for the last and 0x17 for a picture that fits one piece.
    UInt8 u8TypePos;
};

// Fixture for settings that live in global text buffers and a media platform that is one instance
// per process. SetUp puts both into a known state, so a test may overwrite any buffer without
// affecting the next test.
class MjpegTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        strcpy(g_szEnableFrmCtrl, "n");
        strcpy(g_szMjpegRCMode[0], "cbr");
        // With the mode, size and rate set here this reads back as {5, 1, 30, 512}. Only the bit
        // rate differs from the encoder's initial 128, and the restart test relies on that
        // difference.
        strcpy(g_szVencMJpegCBRBitrate_Kbps[0], "512");
        strcpy(g_szMjpegVBRMaxBitRate[0], "512");
        strcpy(g_szMjpegVBRMinQfactor[0], "1");
        strcpy(g_szMjpegVBRMaxQfactor[0], "99");
        strcpy(g_szMjpegFIXQPQfactor[0], "99");
        strcpy(g_szMjpegPicSize[0], "cif");
        strcpy(g_szMjpegFrmRate[0], "30");
        strcpy(g_szVencGOP[0], "60");
        strcpy(g_szVencH264Profile[0], "hp");
        strcpy(g_szEncMjpegStreamEnable, "y");
    }
    void TearDown() override { Media().Reset(); }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static std::vector<std::string> Entries(const std::string& i_strPrefix)
    {
        return Media().Journal().EntriesStartingWith(i_strPrefix);
    }
    // The encoder's synthetic source: one JPEG picture of i_u32Bytes per frame.
    static void Synthetic(UInt32 i_u32Bytes)
    {
        T_VencSynthetic stSynth;
        stSynth.u32Fps = 30;
        stSynth.u32IdrBytes = i_u32Bytes;
        // Channel 2 is the one CMjpegEncoder(0) creates, as the "VENC create 2" journal entries
        // show.
        CMediaVenc::Instance().SetSynthetic(2, &stSynth);
    }
    // Writes the settings file from the buffers as they are now.
    static void SaveSettings()
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        objFile.Load();
        for (const stParamItem& stRow : g_aParams)
            objFile.SetParam(stRow.pszSection, stRow.pszKey, "string", stRow.pszBuffer);
        // A fatal assertion only leaves this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(objFile.Save(), 0);
    }
};
} // namespace

// Sends hand-built frames through the sender alone and checks every header field, then joins the
// payloads and compares them with the picture. For example, 3000 bytes go out as 1400 + 1400 +
// 200, each behind its header.
TEST_F(MjpegTest, PicturesAreCutInto1400BytePiecesBehindThe32ByteHeader)
{
    struct {
        const char* pszWhat;
        std::vector<UInt32> vecPacks; // pack lengths
        // In the wrapped case 500 of the second pack's 2000 bytes lie in the second segment. The
        // pieces still equal those of a single 3000-byte pack, because cuts ignore packs and
        // segments: the first piece holds 1000 bytes of one pack and 400 of the next.
        UInt32 u32Wrap;               // bytes of the last pack in its second segment
        std::vector<T_Piece> vecPieces;
    } astCases[] = {
        {"3000 bytes", {3000}, 0, {{1432, 0x11}, {1432, 0x12}, {232, 0x14}}},
        {"900 bytes", {900}, 0, {{932, 0x17}}},
        {"exactly 1400", {1400}, 0, {{1432, 0x17}}},
        {"exactly 2800", {2800}, 0, {{1432, 0x11}, {1432, 0x14}}},
        {"two packs, the last wrapped", {1000, 2000}, 500, {{1432, 0x11}, {1432, 0x12}, {232, 0x14}}},
    };
    CLoopbackReceiver objRecv(20100);
    ASSERT_TRUE(objRecv.Ok());
    CMjpgStreamSender objSender;
    ASSERT_EQ(objSender.InitSender(INADDR_LOOPBACK, 20100, 1, 1, TRUE, FALSE), 0);
    // Lives outside the loop because numbering runs on across pictures: the first case uses 0 to
    // 2, the second 3.
    UInt32 u32Seq = 0;
    // Wider than 32 bits, so the short stamp at byte 4 (0x3456789A) and the full one at byte 24
    // can be told apart.
    UInt64 u64Pts = 0x123456789AULL;
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszWhat);
        CTestFrame objFrame;
        std::vector<UInt8> vecPicture;
        for (size_t p = 0; p < stCase.vecPacks.size(); ++p) {
            std::vector<UInt8> vecBytes(stCase.vecPacks[p]);
            // Steps of 13 repeat only after 256 bytes, and 1400 is no multiple of 256, so swapped
            // or shifted pieces show up in the joined picture.
            for (size_t i = 0; i < vecBytes.size(); ++i)
                vecBytes[i] = static_cast<UInt8>(vecPicture.size() + i * 13);
            vecPicture.insert(vecPicture.end(), vecBytes.begin(), vecBytes.end());
            // Later packs get a later PTS, which proves that the header carries the first pack's.
            objFrame.Pack(0, vecBytes, u64Pts + p, p + 1 == stCase.vecPacks.size() ? stCase.u32Wrap : 0);
        }
        ASSERT_EQ(objSender.SendVideoFrame(0, objFrame.Desc()), 0);
        std::vector<UInt8> vecJoined;
        for (const T_Piece& stPiece : stCase.vecPieces) {
            std::vector<UInt8> d = objRecv.Next();
            // Fatal, because a time-out yields an empty vector and the indexing below would run
            // past its end.
            ASSERT_EQ(d.size(), stPiece.nSize);
            EXPECT_EQ(d[0], 0x90);
            EXPECT_EQ(d[1], 0x60);
            EXPECT_EQ(BE16(d, 2), u32Seq++ & 0xFFFF);
            EXPECT_EQ(BE32(d, 4), static_cast<UInt32>(u64Pts)); // low 32 bits of the first pack's PTS
            EXPECT_EQ(BE32(d, 8), 0u);
            EXPECT_EQ(d[12], 'B');
            EXPECT_EQ(d[13], 'F');
            EXPECT_EQ(BE16(d, 14), 4u);
            EXPECT_EQ(d[16], 1);
            EXPECT_EQ(d[17], stPiece.u8TypePos);
            EXPECT_EQ(BE32(d, 18), 0u); // width and height
            EXPECT_EQ(BE16(d, 22), 0u);
            EXPECT_EQ(BE64(d, 24), u64Pts);
            vecJoined.insert(vecJoined.end(), d.begin() + 32, d.end());
        }
        EXPECT_EQ(vecJoined, vecPicture);
        EXPECT_TRUE(objRecv.Next(100).empty());
        u64Pts += 33333;
    }
    // No stream, no datagram.
    T_VideoFrameDesc stEmpty;
    memset(&stEmpty, 0, sizeof(stEmpty));
    EXPECT_EQ(objSender.SendVideoFrame(0, &stEmpty), 10001);
    EXPECT_EQ(objSender.SendAudioFrame(0, nullptr), 0);
}

// Runs the whole path: synthetic source, encoder channel, sending path, local socket. Picture
// times are not known in advance here, so only the agreement of the two stamps is checked.
TEST_F(MjpegTest, EncoderPicturesReachTheLocalConsumer)
{
    struct {
        UInt32 u32Bytes;
        std::vector<T_Piece> vecPieces;
    } astCases[] = {{3000, {{1432, 0x11}, {1432, 0x12}, {232, 0x14}}}, {900, {{932, 0x17}}}};
    CLoopbackReceiver objRecv(20000);
    ASSERT_TRUE(objRecv.Ok());
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.u32Bytes);
        Synthetic(stCase.u32Bytes);
        CMjpegEncoder objEnc(0);
        objEnc.ConfigVenc();
        ASSERT_TRUE(objEnc.StartVenc());
        objEnc.StartSender();
        // Whole pictures from the first piece code on.
        std::vector<UInt8> d;
        // Listening may begin in the middle of a picture, so this skips to a first (0x11) or only
        // (0x17) piece. The empty check comes first to guard the index. If 20 tries find none, the
        // checks below fail.
        for (int i = 0; i < 20 && (d.empty() || (d[17] != 0x11 && d[17] != 0x17)); ++i)
            d = objRecv.Next();
        // Covers two pictures in a row. The piece found above counts as n = 0, so only later
        // rounds read a new one.
        for (size_t n = 0; n < 2 * stCase.vecPieces.size(); ++n) {
            const T_Piece& stPiece = stCase.vecPieces[n % stCase.vecPieces.size()];
            if (n > 0)
                d = objRecv.Next();
            ASSERT_EQ(d.size(), stPiece.nSize) << n;
            EXPECT_EQ(d[17], stPiece.u8TypePos) << n;
            EXPECT_EQ(BE32(d, 4), static_cast<UInt32>(BE64(d, 24)));
        }
        objEnc.StopSender();
        objEnc.StopVenc();
        // The receiver serves both cases; leftover 3000-byte pieces would otherwise be taken for
        // the 900-byte case's pictures.
        objRecv.Drain();
    }
}

// Checks each mode and size twice: in the journal entry of the created channel and through
// ReadConfig. An unknown mode falls back to cbr with an error line, an unknown size to cif without
// that line.
TEST_F(MjpegTest, SettingsReachTheEncoderChannel)
{
    struct {
        const char* pszMode;
        const char* pszSize;
        int s32Rc;
        const char* pszPicture;
        bool bError;
        T_MjpegConfig stConfig;
    } astCases[] = {
        {"cbr", "cif", 5, "360x288", false, {5, 1, 30, 512}},  {"VBR", "cif", 6, "360x288", false, {6, 1, 30, 700}},
        {"FixQp", "cif", 8, "360x288", false, {8, 1, 30, 0}},  {"abc", "cif", 5, "360x288", true, {5, 1, 30, 512}},
        {"cbr", "qcif", 5, "180x144", false, {5, 0, 30, 512}}, {"cbr", "huge", 5, "360x288", false, {5, 1, 30, 512}},
    };
    // Differs from the cbr rate of 512, so the VBR row shows which buffer its bit rate comes from.
    strcpy(g_szMjpegVBRMaxBitRate[0], "700");
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(stCase.pszMode) + " " + stCase.pszSize);
        strcpy(g_szMjpegRCMode[0], stCase.pszMode);
        strcpy(g_szMjpegPicSize[0], stCase.pszSize);
        // Keeps the count of create entries below to this row's encoder.
        Media().Journal().Clear();
        CLogCapture objLog;
        CMjpegEncoder objEnc(0);
        objEnc.ConfigVenc();
        ASSERT_TRUE(objEnc.StartVenc());
        std::vector<std::string> vecCreate = Entries("VENC create 2 ");
        ASSERT_EQ(vecCreate.size(), 1u);
        EXPECT_EQ(vecCreate[0].rfind(std::string("VENC create 2 mjpeg ") + stCase.pszPicture, 0), 0u) << vecCreate[0];
        EXPECT_NE(vecCreate[0].find(" rc " + std::to_string(stCase.s32Rc)), std::string::npos) << vecCreate[0];
        T_MjpegConfig stConfig = {0, 0, 0, 0};
        objEnc.ReadConfig(&stConfig);
        EXPECT_EQ(stConfig.s32RcMode, stCase.stConfig.s32RcMode);
        EXPECT_EQ(stConfig.s32PicSize, stCase.stConfig.s32PicSize);
        EXPECT_EQ(stConfig.s32FrmRate, stCase.stConfig.s32FrmRate);
        EXPECT_EQ(stConfig.s32BitRate, stCase.stConfig.s32BitRate);
        // Once from ConfigVenc, once from ReadConfig.
        EXPECT_EQ(objLog.Count(300, std::string("Mjpeg RC MODE ERR(<") + stCase.pszMode + ">) set default cbr."),
                  stCase.bError ? 2u : 0u);
        EXPECT_TRUE(objEnc.StopVenc());
    }
}

TEST_F(MjpegTest, UpdateConfigRestartsOnlyWhatChanged)
{
    Synthetic(900);
    CLoopbackReceiver objRecv(20000);
    ASSERT_TRUE(objRecv.Ok());
    ASSERT_NO_FATAL_FAILURE(SaveSettings());
    CMjpegEncoder objEnc(0);
    objEnc.ConfigVenc();
    ASSERT_TRUE(objEnc.StartVenc());
    objEnc.StartSender();
    ASSERT_FALSE(objRecv.Next().empty());
    // The file's settings differ from the initial {5, 1, 30, 128}: one
    // restart, with the sender running again afterwards.
    objEnc.UpdateConfig();
    // One entry from StartVenc above and one from the restart; the journal was not cleared in
    // between.
    EXPECT_EQ(Entries("VENC create 2 ").size(), 2u);
    objRecv.Drain();
    ASSERT_FALSE(objRecv.Next().empty());

    // Unchanged settings, and changed quality factors alone: no encoder call.
    Media().Journal().Clear();
    objEnc.UpdateConfig();
    // Neither quality factor is among the four values of T_MjpegConfig.
    strcpy(g_szMjpegVBRMinQfactor[0], "20");
    strcpy(g_szMjpegFIXQPQfactor[0], "50");
    ASSERT_NO_FATAL_FAILURE(SaveSettings());
    // Puts the buffer out of step with the file, so finding "20" afterwards can only come from a
    // reload.
    strcpy(g_szMjpegVBRMinQfactor[0], "1");
    objEnc.UpdateConfig();
    EXPECT_EQ(g_szMjpegVBRMinQfactor[0], std::string("20")); // the file was read
    for (const char* pszCall :
         {"VENC create", "VENC destroy", "VENC register", "VENC unregister", "VENC start", "VENC stop", "VENC get fd"})
        EXPECT_TRUE(Entries(pszCall).empty()) << pszCall;

    // A new frame rate with the stream disabled: both stopped, and stay so.
    strcpy(g_szMjpegFrmRate[0], "15");
    // The new frame rate calls for a restart, but the disabled stream leaves only its stopping
    // half: one destroy and no create.
    strcpy(g_szEncMjpegStreamEnable, "n");
    ASSERT_NO_FATAL_FAILURE(SaveSettings());
    Media().Journal().Clear();
    objEnc.UpdateConfig();
    EXPECT_EQ(Entries("VENC destroy 2").size(), 1u);
    EXPECT_TRUE(Entries("VENC create 2 ").empty());
    objRecv.Drain();
    // 300 ms would hold several pictures at 15 or 30 per second, so silence means the sender has
    // stopped.
    EXPECT_TRUE(objRecv.Next(300).empty());
    // The sending path is gone: starting it again is allowed.
    objEnc.StartSender();
    objEnc.StopSender();
}

TEST_F(MjpegTest, StartingTheSenderTwiceStopsTheProcess)
{
    // Makes the child process run the test binary afresh up to this statement instead of going on
    // from a bare fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs only in the child. It must die, and its error output must contain the text of
    // the failed condition.
    EXPECT_DEATH(
        {
            CMjpegEncoder objEnc(0);
            objEnc.StartSender();
            objEnc.StartSender();
        },
        "m_pSendPath == nullptr");
}
