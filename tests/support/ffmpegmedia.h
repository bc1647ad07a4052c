// Test media made by ffmpeg at test time: one second of a moving test
// picture at 60 fps as H.264 (libx264, no B frames, GOP 30), cut into
// pictures, and one second of a 48 kHz stereo tone as s16le PCM.
#ifndef TESTS_SUPPORT_FFMPEGMEDIA_H
#define TESTS_SUPPORT_FFMPEGMEDIA_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commandrun.h"
#include "h264pictures.h"
#include "sendertestutil.h"

struct T_TestMedia {
    std::vector<TH264Picture> vecFrames; // NAL type and bytes per picture
    std::vector<UInt8> vecPcm;           // s16le stereo, 48 kHz
};

// Works in i_strDir; i_pszSize is "WIDTHxHEIGHT".
inline T_TestMedia MakeTestMedia(const std::string& i_strDir, const char* i_pszSize)
{
    T_TestMedia t;
    std::string strH264 = i_strDir + "/v.h264", strPcm = i_strDir + "/a.pcm";
    int s32Status = -1;
    std::string strOut =
        RunCapture(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=") + i_pszSize +
                       ":rate=60 -t 1 -c:v libx264 -preset ultrafast -bf 0 -g 30 -f h264 " + strH264 +
                       " -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -ac 2 -f s16le " + strPcm,
                   &s32Status);
    EXPECT_EQ(0, s32Status) << strOut;
    t.vecPcm = ReadWholeFile(strPcm);
    t.vecFrames = H264Pictures(ReadWholeFile(strH264));
    return t;
}

// Sends one picture to a TS stream sender (stream 0 video, 1 audio) with
// 800 samples of the media's audio in front of it (two frames of 400, read
// from io_uPcm on); the PTS then moves on by one 60 fps period.
template <class TSender>
void SendTestPicture(TSender& io_objSender, const T_TestMedia& i_t, const TH264Picture& i_vecPicture, UInt64& io_u64Pts,
                     size_t& io_uPcm)
{
    for (int a = 0; a < 2 && io_uPcm + 1600 <= i_t.vecPcm.size(); ++a, io_uPcm += 1600) {
        CTestAudio objAudio(800, io_u64Pts);
        for (size_t s = 0; s < 400; ++s) {
            memcpy(&objAudio.m_vecLeft[2 * s], &i_t.vecPcm[io_uPcm + 4 * s], 2);
            memcpy(&objAudio.m_vecRight[2 * s], &i_t.vecPcm[io_uPcm + 4 * s + 2], 2);
        }
        EXPECT_EQ(0, io_objSender.SendAudioFrame(1, objAudio.Frm()));
    }
    CTestFrame objFrame;
    for (const auto& nal : i_vecPicture)
        objFrame.Pack(nal.first, nal.second, io_u64Pts);
    io_u64Pts += 16667;
    EXPECT_EQ(0, io_objSender.SendVideoFrame(0, objFrame.Desc(60, 0)));
}

#endif
