// Fuzzes the encoder-recorder's local control vocabulary: each input is a
// short run of datagram texts (separated by newlines) handed to
// EventCallbackFeedback one after the other, so the real work-mode state
// machine walks through its states. What it acts on (controller, plug
// detector, recorder, disk, chips, parameter file) is a recording fake whose
// answers (disk there, free space, recorder start, file loads) come from
// the input's first byte. What must hold after every text:
// - the reply is terminated inside its 256 bytes and nothing past them is
//   written;
// - a reply is empty or one of the vocabulary's texts;
// - the recorder runs exactly while the work mode is record, and the mode
//   is one of the three.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "baselib/globals.h"
#include "baselib/paramtable.h"

#include "localcontrol.h"

namespace {
void Check(bool i_bOk, const char* i_pszWhat)
{
    if (!i_bOk) {
        std::fprintf(stderr, "check failed: %s\n", i_pszWhat);
        std::abort();
    }
}

class CFakeActions : public CControlActions
{
public:
    void Reset(uint8_t i_u8State)
    {
        m_bDisk = i_u8State & 1;
        m_bStartOk = i_u8State & 2;
        m_bLoadOk = i_u8State & 4;
        m_u32Space = (i_u8State & 8) ? 5 : 4000;
        m_bRecording = false;
        m_u32Calls = 0;
    }
    Bool ReloadParam(const char* i_pszKey) override
    {
        ++m_u32Calls;
        if (!m_bLoadOk)
            return FALSE;
        // Values that differ now and then from the last ones applied.
        static const char* const s_apszValues[] = {"AUTO", "auto", "1080P60", "rgb", "yuv", "y", "n", ""};
        const char* pszValue = s_apszValues[m_u32Calls % 8];
        if (std::strcmp(i_pszKey, "hdmi_fource_output_format") == 0)
            std::snprintf(g_szHDMIForceOutputFmt, sizeof(g_szHDMIForceOutputFmt), "%s", pszValue);
        else if (std::strcmp(i_pszKey, "fource_output_color_space") == 0)
            std::snprintf(g_szForceOutputCS[0], sizeof(g_szForceOutputCS[0]), "%s", pszValue);
        else if (std::strcmp(i_pszKey, "plug_detect_enable") == 0)
            std::snprintf(g_szPlugDetectEnable, sizeof(g_szPlugDetectEnable), "%.1s", pszValue);
        else
            Check(false, "reload of an unexpected key");
        return TRUE;
    }
    void AdjustFrontEnd() override { ++m_u32Calls; }
    void SendSinkCec(SInt32 i_s32Command) override { Check(i_s32Command == 0 || i_s32Command == 1, "cec command"); }
    void RequestReselect() override { ++m_u32Calls; }
    void RequestHdmiReoutput() override { ++m_u32Calls; }
    void RequestMjpegSet() override { ++m_u32Calls; }
    void SetPlayControl(UInt32 i_u32Request) override
    {
        Check(g_eWorkMode.load() == WORK_MODE_PLAYBACK, "play control outside playback");
        Check(i_u32Request == PLAY_CONTROL_PREV || i_u32Request == PLAY_CONTROL_NEXT, "play control value");
    }
    void ShowRecordLine() override { Check(m_bRecording, "record line without a recording"); }
    void HideWorkModeInfo() override { ++m_u32Calls; }
    void ButtonSelect() override { ++m_u32Calls; }
    void SetPlugDetectEnable(Bool) override { ++m_u32Calls; }
    void AdjustAudio() override { ++m_u32Calls; }
    void ApplyHDCPSettings() override { ++m_u32Calls; }
    Bool IsDiskMounted() override { return m_bDisk; }
    UInt32 GetDiskSpace() override { return m_u32Space; }
    Bool StartRecord() override
    {
        Check(!m_bRecording, "recorder started twice");
        m_bRecording = m_bStartOk;
        return m_bStartOk;
    }
    void StopRecord() override
    {
        Check(m_bRecording, "recorder stopped while not running");
        m_bRecording = false;
    }

    bool m_bDisk = false;
    bool m_bStartOk = false;
    bool m_bLoadOk = false;
    bool m_bRecording = false;
    UInt32 m_u32Space = 0;
    UInt32 m_u32Calls = 0;
};

CFakeActions s_objFake;

const std::set<std::string>& Replies()
{
    static const std::set<std::string> s_setReplies = [] {
        std::set<std::string> set = {"", "idle", "record", "playback", "play", "pause", "invalid", "ok"};
        for (const char* pszMode : {"idle", "record", "playback"}) {
            for (const char* pszFormat :
                 {"fail,work mode is %s", "ok,work mode is %s", "ok,workmode is %s", "fail,workmode is %s",
                  "fail,workmode is %s, no u-disk", "fail,workmode is %s,start record err", "invalid,workmode is %s",
                  "invalid,workmode is %s, command err"}) {
                char szText[64];
                std::snprintf(szText, sizeof(szText), pszFormat, pszMode);
                set.insert(szText);
            }
        }
        return set;
    }();
    return s_setReplies;
}
} // namespace

CControlActions& ProgramControlActions()
{
    return s_objFake;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_u32Size)
{
    if (i_u32Size == 0)
        return 0;
    s_objFake.Reset(i_pData[0]);
    g_eWorkMode = WORK_MODE_IDLE;
    g_ePlaybackStatus = PLAYBACK_STATUS_PLAY;
    std::string strInput(reinterpret_cast<const char*>(i_pData) + 1, i_u32Size - 1);
    size_t u32Start = 0;
    while (u32Start <= strInput.size()) {
        size_t u32End = strInput.find('\n', u32Start);
        if (u32End == std::string::npos)
            u32End = strInput.size();
        // The event task hands over the datagram's text up to its first NUL.
        std::string strMessage = strInput.substr(u32Start, u32End - u32Start).c_str();
        u32Start = u32End + 1;

        char acReply[256 + 16];
        std::memset(acReply, 0, 256);
        std::memset(acReply + 256, 0x5A, 16);
        EventCallbackFeedback(strMessage.c_str(), acReply, 256);
        Check(std::memchr(acReply, '\0', 256) != nullptr, "reply terminated inside its buffer");
        for (int i = 256; i < 256 + 16; ++i)
            Check(acReply[i] == 0x5A, "nothing written past the reply buffer");
        Check(Replies().count(acReply) == 1, "reply is one of the vocabulary's texts");
        const UInt32 u32Mode = g_eWorkMode.load();
        Check(u32Mode <= WORK_MODE_PLAYBACK, "work mode in range");
        Check(s_objFake.m_bRecording == (u32Mode == WORK_MODE_RECORD), "recorder runs exactly in record mode");
    }
    return 0;
}
