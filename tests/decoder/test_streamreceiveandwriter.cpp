// The receive-and-write pipeline's own rules that need no stream: address
// and port lists, the addresses a pipeline is built with, and its source
// name and video address texts.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/logger.h"

#include "decoder/streamreceiveandwriter.h"

#include "logcapture.h"

namespace {

// The base alone: every pipeline kind builds its addresses this way.
class CBarePipeline : public CStreamReceiveAndWriter
{
public:
    // The fixed 3 comes back as m_u32Group, which the address test checks in each of its cases.
    CBarePipeline(const char* i_pszVideoIp, const char* i_pszAudioIp, T_SrcAddrInfo* i_pInfo)
        : CStreamReceiveAndWriter(nullptr, nullptr, i_pszVideoIp, i_pszAudioIp, 3, nullptr, i_pInfo)
    {
    }
    void OnStreamTimeout() override {}
};

// Reads only the first u8Count entries, so texts left in the array past the count never take part
// in a comparison. Each entry is read as a C string and so has to be terminated.
std::vector<std::string> Ips(const T_SrcAddrHalf& i_stHalf)
{
    std::vector<std::string> vec;
    for (UInt32 i = 0; i < i_stHalf.u8Count; ++i)
        vec.emplace_back(i_stHalf.aszIp[i]);
    return vec;
}

// Bounded by the same u8Count as Ips(), so position i in both vectors belongs to one address and
// port pair.
std::vector<UInt16> Ports(const T_SrcAddrHalf& i_stHalf)
{
    return std::vector<UInt16>(i_stHalf.au16Port, i_stHalf.au16Port + i_stHalf.u8Count);
}

// Joins i_s32Count items numbered from 1 with ';' between them and none at the end: "50%02d" with
// 3 gives "5001;5002;5003". The format must take exactly one int, and an item is cut at 31
// characters.
std::string Numbered(const char* i_pszFormat, int i_s32Count)
{
    std::string str;
    char szItem[32];
    for (int i = 0; i < i_s32Count; ++i) {
        snprintf(szItem, sizeof(szItem), i_pszFormat, i + 1);
        // The std::string is needed here: the conditional yields a plain char pointer, and two of
        // those cannot be added.
        str += (i ? ";" : "") + std::string(szItem);
    }
    return str;
}

struct T_ListCase {
    const char* pszName;
    std::string strIps;
    std::string strPorts;
    bool bOk;
    std::vector<std::string> vecIps; // the entries kept (when valid)
    std::vector<UInt16> vecPorts;
    // Independent of bOk: a list can be accepted and still log an error, as the "count mismatch"
    // case does.
    const char* pszError; // expected error text, or null for none
};

} // namespace

TEST(SrcAddrInfo, ListsParseAsTheTableSays)
{
    std::vector<std::string> vecSixteen;
    std::vector<UInt16> vecSixteenPorts;
    for (int i = 1; i <= 16; ++i) {
        vecSixteen.push_back("239.0.0." + std::to_string(i));
        vecSixteenPorts.push_back(static_cast<UInt16>(5000 + i));
    }
    const T_ListCase CASES[] = {
        {"short items skipped",
         "239.0.0.1;;239.0.0.2;x;239.0.0.3",
         "5000;5001;5002",
         true,
         {"239.0.0.1", "239.0.0.2", "239.0.0.3"},
         {5000, 5001, 5002},
         nullptr},
        {"only 0.0.0.0", "0.0.0.0;0.0.0.0", "5000;5000", false, {}, {}, nullptr},
        {"all ports 0", "239.0.0.1", "0", false, {}, {}, nullptr},
        {"count mismatch",
         "239.0.0.1;239.0.0.2",
         "5000",
         true,
         {"239.0.0.1"},
         {5000},
         "video ip num <2> != port num <1>"},
        {"trailing ';' gives an empty entry",
         "239.0.0.1;",
         "5000;5001",
         true,
         {"239.0.0.1", ""},
         {5000, 5001},
         nullptr},
        {"seventeen keep sixteen", Numbered("239.0.0.%d", 17), Numbered("50%02d", 17), true, vecSixteen,
         vecSixteenPorts, nullptr},
        {"items cut to 15 and 7 characters",
         "239.100.100.1001234",
         "0005000999",
         true,
         {"239.100.100.100"},
         {5000},
         nullptr},
        {"a port past 65535 is no port", "239.0.0.1", "70000", false, {}, {}, nullptr},
        {"ports outside 1..65535 read as 0 beside a usable one",
         "239.0.0.1;239.0.0.2;239.0.0.3",
         "-1;65536;65535",
         true,
         {"239.0.0.1", "239.0.0.2", "239.0.0.3"},
         {0, 0, 65535},
         nullptr},
        {"only usable kept entries count",
         "0.0.0.0;239.0.0.9",
         "5000",
         false,
         {},
         {},
         "video ip num <2> != port num <1>"},
    };
    for (const T_ListCase& t : CASES) {
        // Made anew for each case and before the parse, so that the counts below concern this
        // case's entries alone.
        CLogCapture objLog;
        T_SrcAddrInfo stInfo;
        EXPECT_EQ(stInfo.SetVideoIpAndPort(t.strIps.c_str(), t.strPorts.c_str()) != FALSE, t.bOk) << t.pszName;
        EXPECT_EQ(stInfo.stVideo.u8Valid != 0, t.bOk) << t.pszName;
        if (t.bOk) {
            EXPECT_EQ(Ips(stInfo.stVideo), t.vecIps) << t.pszName;
            EXPECT_EQ(Ports(stInfo.stVideo), t.vecPorts) << t.pszName;
        } else {
            // The count is 0 because stInfo is new: a refused parse leaves the count as it was,
            // which HalvesKeepTheirIndexAndOnlySetIpAndPortClears shows on a filled half.
            EXPECT_EQ(stInfo.stVideo.u8Count, 0) << t.pszName;
        }
        if (t.pszError != nullptr)
            EXPECT_EQ(objLog.Count(LOG_PRIO_ERROR, t.pszError), 1u) << t.pszName;
        else
            EXPECT_EQ(objLog.Count(LOG_PRIO_ERROR, ""), 0u) << t.pszName;
        // Parsing the video lists must not mark the audio half valid.
        EXPECT_EQ(stInfo.stAudio.u8Valid, 0) << t.pszName;
    }
}

TEST(SrcAddrInfo, MissingOrEmptyTextsAreRefusedWithTheirTexts)
{
    struct T_Bad {
        const char* pszIps;
        const char* pszPorts;
        const char* pszVideoError;
        const char* pszAudioError;
    } const BAD[] = {
        {nullptr, "5000", "SetVideoIpAndPort para NULL", "SetAudioIpAndPort para NULL"},
        {"239.0.0.1", nullptr, "SetVideoIpAndPort para NULL", "SetAudioIpAndPort para NULL"},
        {"", "5000", "SetVideoIpAndPort para len<0><4> err", "SetAudioIpAndPort para len<0><4> err"},
        {"239.0.0.1", "", "SetVideoIpAndPort para len<9><0> err", "SetAudioIpAndPort para len<9><0> err"},
    };
    for (const T_Bad& t : BAD) {
        CLogCapture objLog;
        T_SrcAddrInfo stInfo;
        EXPECT_FALSE(stInfo.SetVideoIpAndPort(t.pszIps, t.pszPorts));
        // Runs on the same object and log as the video call; the setter's name in each text keeps
        // the two counts apart.
        EXPECT_FALSE(stInfo.SetAudioIpAndPort(t.pszIps, t.pszPorts));
        EXPECT_EQ(objLog.Count(LOG_PRIO_ERROR, t.pszVideoError), 1u) << t.pszVideoError;
        EXPECT_EQ(objLog.Count(LOG_PRIO_ERROR, t.pszAudioError), 1u) << t.pszAudioError;
    }
}

TEST(SrcAddrInfo, HalvesKeepTheirIndexAndOnlySetIpAndPortClears)
{
    // Three video entries, so that index 2 is in use and a later one-entry list leaves old entries
    // behind it.
    T_SrcAddrInfo stInfo("239.0.0.1;239.0.0.2;239.0.0.3", "5000;5001;5002", "239.9.9.9", "6000");
    ASSERT_EQ(stInfo.stVideo.u8Count, 3);
    ASSERT_EQ(stInfo.stAudio.u8Count, 1);
    stInfo.stVideo.u8CurIdx = 2;
    // A second parse neither clears the half nor moves its index: entries
    // past the new count stay.
    EXPECT_TRUE(stInfo.SetVideoIpAndPort("239.1.1.1", "7000"));
    // The index is now 2 with a count of 1, so it points at an entry left from the first list.
    EXPECT_EQ(stInfo.stVideo.u8CurIdx, 2);
    EXPECT_EQ(stInfo.stVideo.u8Count, 1);
    EXPECT_STREQ(stInfo.stVideo.aszIp[0], "239.1.1.1");
    EXPECT_STREQ(stInfo.stVideo.aszIp[2], "239.0.0.3");
    // A failing parse leaves valid and the count as they were.
    EXPECT_FALSE(stInfo.SetVideoIpAndPort("0.0.0.0", "7000"));
    EXPECT_EQ(stInfo.stVideo.u8Valid, 1);
    EXPECT_EQ(stInfo.stVideo.u8Count, 1);

    // SetIpAndPort clears each half it is given, and only those.
    EXPECT_TRUE(stInfo.SetIpAndPort("239.2.2.2", "8000", nullptr, nullptr));
    EXPECT_EQ(stInfo.stVideo.u8CurIdx, 0);
    EXPECT_EQ(stInfo.stVideo.aszIp[2][0], '\0');
    EXPECT_STREQ(stInfo.stAudio.aszIp[0], "239.9.9.9");
    // The half is cleared before it is parsed, so a refused list ends as not valid here, whereas
    // SetVideoIpAndPort above kept the earlier valid state.
    EXPECT_FALSE(stInfo.SetIpAndPort(nullptr, nullptr, "0.0.0.0", "6000"));
    EXPECT_EQ(stInfo.stAudio.u8Valid, 0);
    EXPECT_EQ(stInfo.stVideo.u8Valid, 1);
    // With no half given there is nothing to clear or parse, and that counts as success.
    EXPECT_TRUE(stInfo.SetIpAndPort(nullptr, nullptr, nullptr, nullptr));
    stInfo.ClearVideo();
    EXPECT_EQ(stInfo.stVideo.u8Valid, 0);
    EXPECT_EQ(stInfo.stVideo.au16Port[0], 0);
}

TEST(StreamReceiveAndWriter, AddressesComeFromTheArgumentsThenTheList)
{
    struct T_Case {
        const char* pszName;
        const char* pszVideo;
        const char* pszAudio;
        // A null first text means that the pipeline gets no list at all; {} sets all four to null.
        const char* apszList[4]; // video ips, video ports, audio ips, audio ports
        UInt8 au8Idx[2];
        const char* pszWantVideo;
        UInt16 u16WantVideoPort;
        const char* pszWantAudio;
        UInt16 u16WantAudioPort;
    } const CASES[] = {
        {"video alone: audio on it at 12346", "239.1.1.1", nullptr, {}, {0, 0}, "239.1.1.1", 12345, "239.1.1.1", 12346},
        {"own audio address", "239.1.1.1", "239.1.1.2", {}, {0, 0}, "239.1.1.1", 12345, "239.1.1.2", 12346},
        {"nothing given", nullptr, nullptr, {}, {0, 0}, "", 12345, "", 12346},
        {"long text cut",
         "239.100.100.1001234",
         nullptr,
         {},
         {0, 0},
         "239.100.100.100",
         12345,
         "239.100.100.100",
         12346},
        {"list entries at the current index",
         "239.1.1.1",
         nullptr,
         {"239.0.0.1;239.0.0.2", "5000;5002", "239.5.0.1;239.5.0.2", "6000;6002"},
         {1, 0},
         "239.0.0.2",
         5002,
         "239.5.0.1",
         6000},
        {"invalid list half keeps the single address",
         "239.1.1.1",
         "239.1.1.2",
         {"0.0.0.0", "5000", "239.5.0.1", "6000"},
         {0, 0},
         "239.1.1.1",
         12345,
         "239.5.0.1",
         6000},
    };
    for (const T_Case& t : CASES) {
        T_SrcAddrInfo stInfo(t.apszList[0], t.apszList[1], t.apszList[2], t.apszList[3]);
        // The indexes must be set between the parse and the pipeline's construction, which picks
        // its addresses by them.
        stInfo.stVideo.u8CurIdx = t.au8Idx[0];
        stInfo.stAudio.u8CurIdx = t.au8Idx[1];
        CBarePipeline objPipe(t.pszVideo, t.pszAudio, t.apszList[0] != nullptr ? &stInfo : nullptr);
        EXPECT_STREQ(objPipe.m_szVideoIp, t.pszWantVideo) << t.pszName;
        EXPECT_EQ(objPipe.m_u16VideoPort, t.u16WantVideoPort) << t.pszName;
        EXPECT_STREQ(objPipe.m_szAudioIp, t.pszWantAudio) << t.pszName;
        EXPECT_EQ(objPipe.m_u16AudioPort, t.u16WantAudioPort) << t.pszName;
        EXPECT_EQ(objPipe.m_u32Group, 3u) << t.pszName;
        EXPECT_EQ(objPipe.m_u8VdecIdx, 0) << t.pszName;
        EXPECT_EQ(objPipe.m_szSrcName[0], '\0') << t.pszName;
        EXPECT_FALSE(objPipe.IsStreamOn()) << t.pszName;
    }
    CBarePipeline objPipe("239.1.1.1", nullptr, nullptr);
    // Replaces both default ports, video first and audio second.
    objPipe.SetPorts(7000, 7001);
    EXPECT_EQ(objPipe.m_u16VideoPort, 7000);
    EXPECT_EQ(objPipe.m_u16AudioPort, 7001);
}

TEST(StreamReceiveAndWriter, NameAndAddressTextsAreCutAndTerminated)
{
    CBarePipeline objPipe("239.100.100.100", nullptr, nullptr);
    const std::string strForty(40, 'n');
    char szBuf[64];

    // Success does not mean the whole name was kept: of 40 characters 31 stay, and the call still
    // returns true.
    EXPECT_TRUE(objPipe.SetSrcName(strForty.c_str(), 40));
    EXPECT_EQ(std::string(objPipe.m_szSrcName), strForty.substr(0, 31));
    // The filler makes any write past the stated size visible. With size 8 the name takes bytes 0
    // to 6 and the terminator byte 7, so byte 8 must still be 'x'.
    memset(szBuf, 'x', sizeof(szBuf));
    EXPECT_TRUE(objPipe.GetSrcName(szBuf, 8));
    EXPECT_EQ(std::string(szBuf), "nnnnnnn");
    EXPECT_EQ(szBuf[8], 'x') << "nothing written past the buffer";
    // A size of 1 is refused here, while GetVideoIp accepts it and writes an empty text.
    EXPECT_FALSE(objPipe.GetSrcName(szBuf, 1));
    EXPECT_FALSE(objPipe.GetSrcName(nullptr, 8));

    // A short name with a generous length stops at its own end.
    EXPECT_TRUE(objPipe.SetSrcName("TX-A", 32));
    EXPECT_TRUE(objPipe.GetSrcName(szBuf, sizeof(szBuf)));
    EXPECT_STREQ(szBuf, "TX-A");
    // Null or one character: refused and the name left empty.
    EXPECT_FALSE(objPipe.SetSrcName("AB", 1));
    EXPECT_EQ(objPipe.m_szSrcName[0], '\0');
    // Two is the smallest length accepted. It covers just the two letters, so the terminator need
    // not be counted in it.
    EXPECT_TRUE(objPipe.SetSrcName("AB", 2));
    EXPECT_STREQ(objPipe.m_szSrcName, "AB");
    // The name was "AB" until here, so the empty name that follows shows that a refusal also
    // clears the old one.
    EXPECT_FALSE(objPipe.SetSrcName(nullptr, 10));
    EXPECT_EQ(objPipe.m_szSrcName[0], '\0');

    // The video address: at most size - 1 characters, always terminated.
    struct T_Ip {
        // Size 15 holds 14 characters and loses the last digit, and 16 is the first that fits the
        // whole address. Sizes must stay below 64, because the byte at that index of szBuf is
        // checked too.
        UInt32 u32Size;
        const char* pszWant;
    } const IPS[] = {{4, "239"}, {1, ""}, {15, "239.100.100.10"}, {16, "239.100.100.100"}, {40, "239.100.100.100"}};
    for (const T_Ip& t : IPS) {
        memset(szBuf, 'x', sizeof(szBuf));
        objPipe.GetVideoIp(szBuf, t.u32Size);
        EXPECT_STREQ(szBuf, t.pszWant) << "size " << t.u32Size;
        EXPECT_EQ(szBuf[t.u32Size], 'x') << "size " << t.u32Size;
    }
    // Size 0 leaves no room even for the terminator, so the first byte has to stay untouched.
    memset(szBuf, 'x', sizeof(szBuf));
    objPipe.GetVideoIp(szBuf, 0);
    EXPECT_EQ(szBuf[0], 'x');
    objPipe.GetVideoIp(nullptr, 8); // nothing to write to: no crash
}
