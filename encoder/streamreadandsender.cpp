/*
 * Common base of the read-and-send objects: it works out where the streams go and offers helpers
 * to make, start and stop their tasks and senders. Start takes each destination from the settings
 * if they are usable, else from a default built from the device's MAC and a group number. It fills
 * in addresses and ports but makes no sender, so a derived class calls it before making senders
 * from them. Tasks must be stopped before the senders they feed are deleted.
 */
#include "encoder/streamreadandsender.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <strings.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/netutils.h"
#include "baselib/paramtable.h"

#include "encoder/audiostreamreadandsendtask.h"
#include "encoder/programbuild.h"
#include "encoder/rawstreamsender.h"
#include "encoder/streamsender.h"

#include "vediostreamreadandsendtask.h"

namespace {

// Null until InstallMixTaskMaker is called. Atomic, so one thread may install the maker while
// another starts a stream.
std::atomic<T_MixTaskMaker> s_fnMixTaskMaker{nullptr};

// Group index of the AUD2 default (224.48.x.y to 224.63.x.y).
const UInt8 AUD2_GROUP_INDEX = 3;
// An address setting is used up to its first 15 characters (a dotted
// address at most).
const size_t ADDR_TEXT_LEN = 15;

struct T_Destination {
    // Used for the log only.
    const char* pszName;
    char szAddr[ADDR_TEXT_LEN + 1];
    UInt16 u16Port;
};

// The configured destination when both settings are usable, else the
// default. A configured address that is not a dotted IPv4 address is
// refused with a WARN instead of being turned into some other address.
void ResolveDestination(T_Destination* o_pDest, const char* i_pszAddr, const char* i_pszPort,
                        const char* i_pszDefaultAddr, UInt16 i_u16DefaultPort)
{
    // The default goes in first, so every early return below leaves a complete destination.
    snprintf(o_pDest->szAddr, sizeof(o_pDest->szAddr), "%s", i_pszDefaultAddr);
    o_pDest->u16Port = i_u16DefaultPort;
    // These texts count as not configured, so the default is taken without a warning. The address
    // test looks at 7 characters only.
    if (i_pszAddr[0] == '\0' || strncasecmp(i_pszAddr, "0.0.0.0", 7) == 0 || i_pszPort[0] == '\0')
        return;
    long s32Port = strtol(i_pszPort, nullptr, 10);
    // Covers "0" as well as a port text without a leading number.
    if (s32Port == 0)
        return;
    char szAddr[ADDR_TEXT_LEN + 1];
    snprintf(szAddr, sizeof(szAddr), "%s", i_pszAddr);
    struct in_addr stAddr;
    // inet_pton takes four decimal parts only, so "224.1.2" is refused, as is a port of 70000.
    // Address and port stand or fall together: a good address with a bad port is not combined with
    // the default port.
    if (inet_pton(AF_INET, szAddr, &stAddr) != 1 || s32Port < 0 || s32Port > 65535) {
        LOG_WARN("%s stream destination <%s:%s> invalid, default <%s:%u> used.", o_pDest->pszName, szAddr, i_pszPort,
                 i_pszDefaultAddr, i_u16DefaultPort);
        return;
    }
    snprintf(o_pDest->szAddr, sizeof(o_pDest->szAddr), "%s", szAddr);
    o_pDest->u16Port = static_cast<UInt16>(s32Port);
}

UInt32 HostOrder(const char* i_pszAddr)
{
    struct in_addr stAddr;
    if (inet_pton(AF_INET, i_pszAddr, &stAddr) != 1)
        return 0;
    return ntohl(stAddr.s_addr);
}

} // namespace

// The two group numbers are kept in the address members until Start replaces them with real
// addresses.
CStreamReadAndSender::CStreamReadAndSender(CAI* i_pAI, CVENC* i_pMainVenc, CVENC* i_pSubVenc, CAO** i_ppLineOuts,
                                           UInt32 i_u32HDGroup, UInt32 i_u32PreGroup, SInt32 i_s32PicSize,
                                           SInt32 i_s32Norm)
    : m_pAI(i_pAI), m_ppLineOuts(i_ppLineOuts), m_pMainVenc(i_pMainVenc), m_pSubVenc(i_pSubVenc),
      m_u32HDAddr(i_u32HDGroup), m_u32PreAddr(i_u32PreGroup), m_u32Aud2Addr(0), m_s32PicSize(i_s32PicSize),
      m_s32Norm(i_s32Norm), m_pAudioTask(nullptr), m_pHDVideoTask(nullptr), m_pPreVideoTask(nullptr), m_u16Aud2Port(0),
      m_u16HDPort(0), m_u16PrePort(0), m_u32RawAudioAddr(0), m_u16RawAudioPort(0), m_pMixAI(nullptr)
{
}

// Stops nothing: a virtual call from here would reach only this class's empty Stop, so a derived
// class has to stop in its own destructor.
CStreamReadAndSender::~CStreamReadAndSender() {}

void CStreamReadAndSender::InstallMixTaskMaker(T_MixTaskMaker i_fnMaker)
{
    s_fnMixTaskMaker.store(i_fnMaker);
}

void CStreamReadAndSender::Start()
{
    char szMac[13];
    GetEthSelectMac(szMac, sizeof(szMac));
    // Only the group numbers' low 4 bits enter the address.
    char szHDDefault[16], szPreDefault[16], szAud2Default[16];
    // Group 18 (0x12), for example, is used as 2.
    MakeMulticastIP(szMac, static_cast<UInt8>(m_u32HDAddr & 0x0F), szHDDefault);
    MakeMulticastIP(szMac, static_cast<UInt8>(m_u32PreAddr & 0x0F), szPreDefault);
    MakeMulticastIP(szMac, AUD2_GROUP_INDEX, szAud2Default);

    T_Destination stHD = {"HD", "", 0}, stPre = {"PRE", "", 0}, stRawAudio = {"RAWAUDIO", "", 0},
                  stAud2 = {"AUD2", "", 0};
    // One set of copies: other threads reload the table meanwhile.
    std::string strHDIP, strHDPort, strPreIP, strPrePort, strRawIP, strRawPort, strAud2IP, strAud2Port;
    {
        // The lock covers the copying alone; resolving and logging work on the copies after it is
        // released.
        CParamTableLock objParamLock;
        strHDIP = g_szHDStreamIP;
        strHDPort = g_szHDStreamPort;
        strPreIP = g_szPreStreamIP;
        strPrePort = g_szPreStreamPort;
        strRawIP = g_szRAWAudioIP;
        strRawPort = g_szRAWAudioPort;
        strAud2IP = g_szAudio2IP;
        strAud2Port = g_szAudio2Port;
    }
    ResolveDestination(&stHD, strHDIP.c_str(), strHDPort.c_str(), szHDDefault, STREAM_VIDEO_PORT);
    ResolveDestination(&stPre, strPreIP.c_str(), strPrePort.c_str(), szPreDefault, STREAM_VIDEO_PORT);
    // Raw audio falls back to the HD default address, with the audio port.
    ResolveDestination(&stRawAudio, strRawIP.c_str(), strRawPort.c_str(), szHDDefault, STREAM_AUDIO_PORT);
    ResolveDestination(&stAud2, strAud2IP.c_str(), strAud2Port.c_str(), szAud2Default, STREAM_AUDIO_PORT);
    LOG_INFO("muticast ip <HD:%s:%d>, <PRE:%s:%d>, <RAWAUDIO:%s:%d>, <AUD2:%s:%d>", stHD.szAddr, stHD.u16Port,
             stPre.szAddr, stPre.u16Port, stRawAudio.szAddr, stRawAudio.u16Port, stAud2.szAddr, stAud2.u16Port);

    // From here on the member holds an address in host order instead of a group number.
    m_u32HDAddr = HostOrder(stHD.szAddr);
    m_u16HDPort = stHD.u16Port;
    m_u32PreAddr = HostOrder(stPre.szAddr);
    m_u16PrePort = stPre.u16Port;
    m_u32RawAudioAddr = HostOrder(stRawAudio.szAddr);
    m_u16RawAudioPort = stRawAudio.u16Port;
    m_u32Aud2Addr = HostOrder(stAud2.szAddr);
    m_u16Aud2Port = stAud2.u16Port;
}

void CStreamReadAndSender::Stop() {}

CAudioStreamReadAndSendTask* CStreamReadAndSender::MakeMixTask(CStreamSender* i_pSender, SInt32 i_s32ChnIdx)
{
    // Loaded once, so the pointer that is checked is also the one that is called.
    T_MixTaskMaker fnMaker = s_fnMixTaskMaker.load();
    if (fnMaker == nullptr) {
        LOG_ERROR("no hdmi/mic audio task for device type %u, audio not sent.", g_eTXDeviceType);
        // The caller then has no audio task; the helpers below accept that and the video goes on.
        return nullptr;
    }
    CAudioStreamReadAndSendTask* pTask = fnMaker();
    // Handed over before Init, so the input is in place when the task is set up.
    if (ProgramBuild().bAudioHandOver)
        pTask->SetMixAI(m_pMixAI);
    (void)pTask->Init(m_pAI, m_ppLineOuts, i_pSender, i_s32ChnIdx);
    return pTask;
}

CVedioStreamReadAndSendTask* CStreamReadAndSender::StartVideoTask(CVENC* i_pVenc, CStreamSender* i_pSender,
                                                                  SInt32 i_s32PicSize, SInt32 i_s32Norm)
{
    // The task is returned whatever Init reports, and the caller keeps it for StopVideoTasks.
    CVedioStreamReadAndSendTask* pTask = new CVedioStreamReadAndSendTask;
    (void)pTask->Init(i_pVenc, i_s32PicSize, i_s32Norm, i_pSender, 0);
    return pTask;
}

// The task is not deleted here. Clearing the pointer allows a second call and turns later settings
// for the task into no-ops.
void CStreamReadAndSender::StopAudioTask()
{
    if (m_pAudioTask != nullptr)
        m_pAudioTask->Stop();
    m_pAudioTask = nullptr;
}

void CStreamReadAndSender::StopVideoTasks()
{
    if (m_pHDVideoTask != nullptr)
        m_pHDVideoTask->Stop();
    // Cleared so that SetVideoTasksHDCPFlag no longer reaches a stopped task.
    m_pHDVideoTask = nullptr;
    if (m_pPreVideoTask != nullptr)
        m_pPreVideoTask->Stop();
    m_pPreVideoTask = nullptr;
}

void CStreamReadAndSender::SetVideoTasksHDCPFlag(UInt8 i_u8Protected)
{
    // Either task may be missing, before Start or when there is no sub encoder.
    if (m_pHDVideoTask != nullptr)
        m_pHDVideoTask->SetHDCPFlag(i_u8Protected);
    if (m_pPreVideoTask != nullptr)
        m_pPreVideoTask->SetHDCPFlag(i_u8Protected);
}

// The caller owns the sender, also when InitSender failed, and deletes it once the task using it
// has been stopped.
CRawStreamSender* CStreamReadAndSender::NewRawSender(UInt32 i_u32Addr, UInt16 i_u16Port, SInt32 i_s32PicSize,
                                                     SInt32 i_s32Norm)
{
    CRawStreamSender* pSender = new CRawStreamSender;
    (void)pSender->InitSender(i_u32Addr, i_u16Port, i_s32PicSize, i_s32Norm, TRUE, FALSE);
    return pSender;
}

void CStreamReadAndSender::SetSenderEnable(CStreamSender* i_pSender, Bool i_bEnable)
{
    // Null stands for a sender that was not made, for example without an audio input.
    if (i_pSender != nullptr)
        i_pSender->SetSendEnable(i_bEnable);
}

// Without an audio task the value is dropped, not kept for a later one.
void CStreamReadAndSender::SetLineOutBypass(UInt8 i_u8Bypass)
{
    if (m_pAudioTask != nullptr)
        m_pAudioTask->SetLineOutBypass(i_u8Bypass);
}

// Passed on to a running task only.
void CStreamReadAndSender::UpdateAudioDelay()
{
    if (m_pAudioTask != nullptr)
        m_pAudioTask->UpdateAudioDelay();
}
