// kiv_wallhost: the IP decoder's video wall as one process, for the
// two-host test. Output device 1 at 1080P_60 shows the main processing
// group (set up here as the output set-up would); a CDecoder in video-wall
// mode with virtual_vo_fmt "1080P_30" sets up four windows on a 2 x 2 grid
// with StartDecode(4) and gets the four pipelines the reconnect makes
// (transport_type, window i on slot i, position i and entry i, sources
// 001122334455, ...66, ...77, ...88). The test reads the outputs from
// outside with simctl. Prints "started", then performs each step once its
// file appears in WORKDIR and prints what it did:
//
//   del     DelStream of the window in slot 1       "deleted <0|1>"
//   add     AddStream of 001122334488 on top at position 1, the top right
//           quarter                                  "added <0|1> slot <s>"
//   cover   AddStream of 001122334455 at the bottom of the stack at
//           position 4 over the left half, then StopCoveredStreams
//                                                   "covered <0|1> slot <s>"
//   resume  ResumeStreamDelivery                     "resumed"
//   reconnect  ReconnectStreams in video-wall mode with five sources (the
//           four and 001122334499)                   "reconnected <windows>"
//   single  ReconnectStreams in single-source mode with 001122334477 and
//           001122334455, the controller's own decoder started as the
//           output set-up starts it              "single <pipelines>"
//   same    the same single-source reconnect again   "same <pipelines>"
//   other   ReconnectStreams in single-source mode with 001122334455 first
//                                                   "other <pipelines>"
//
//   kiv_wallhost WORKDIR
//
// Every 100 ms the host's "/proc/net/igmp" is copied to WORKDIR/igmp (the
// test cannot read this host's memberships from outside).
// Ends on WORKDIR/done or SIGTERM with status 0, having deleted the
// pipelines and stopped every chain and device.
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "baselib/netutils.h"
#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"

#include "decoder/autodetectstreamreceiveandwriter.h"

#include "decoder.h"
#include "ipdecoderparamdefaults.h"
#include "programruntime.h"

using ipdecoder::CDecoder;

namespace {

const char* const SOURCES[4] = {"001122334455", "001122334466", "001122334477", "001122334488"};
const char* const GRID = "1920_1080_0_0_960_540;1920_1080_960_0_960_540;1920_1080_0_540_960_540;"
                         "1920_1080_960_540_960_540;";

bool Exists(const std::string& i_strPath)
{
    return access(i_strPath.c_str(), F_OK) == 0;
}

void Say(const char* i_pszFormat, int i_s32A = 0, int i_s32B = 0)
{
    printf(i_pszFormat, i_s32A, i_s32B);
    printf("\n");
    fflush(stdout);
}

// The windows as the reconnect builds them in video-wall mode.
void StartWall(CDecoder& io_objDec)
{
    snprintf(g_szSrcOverlayPos, sizeof g_szSrcOverlayPos, "%s", GRID);
    snprintf(g_szVirtualVoFmt, sizeof g_szVirtualVoFmt, "%s", "1080P_30");
    io_objDec.m_eWorkMode = 1;
    io_objDec.GetVirtualVoIntfSync(g_szVirtualVoFmt);
    io_objDec.m_pStreamReceiver = new CStreamReceiveAndWriter*[CDecoder::MAX_WINDOWS]();
    io_objDec.m_s8SrcNum = 4;
    for (int i = 0; i < 4; ++i)
        snprintf(io_objDec.m_aszSrcName[i], CDecoder::SRC_NAME_SIZE, "%s", SOURCES[i]);
    io_objDec.GetSrcCropInfo(4, &io_objDec.m_as32SrcDisplayArea[0].s32RefWidth);
    io_objDec.GetSrcConfigInfo(4, &io_objDec.m_as32SrcOverlayPos[0].s32RefWidth, FALSE);
    io_objDec.StartDecode(4);
    CMutexGuard objGuard(&io_objDec.m_objPipelineMutex);
    for (int i = 0; i < 4; ++i) {
        char szIp[16] = "";
        MakeMulticastIP(io_objDec.m_aszSrcName[i], 1, szIp);
        CStreamReceiveAndWriter* pPipe =
            CreateStreamReceiveAndWriter(g_szTransportType[0], nullptr, io_objDec.m_pVDEC[i], szIp, nullptr, i,
                                         &io_objDec, io_objDec.m_apPipelineVO, nullptr);
        pPipe->SetSrcName(io_objDec.m_aszSrcName[i], static_cast<SInt32>(strlen(io_objDec.m_aszSrcName[i])));
        pPipe->m_u8VdecIdx = static_cast<UInt8>(i);
        pPipe->m_u8SrcIdx = static_cast<UInt8>(i);
        pPipe->Start();
        io_objDec.m_pStreamReceiver[i] = pPipe;
    }
}

// The slot of the pipeline at window position i_u8Pos, -1 for none.
int SlotAt(CDecoder& i_objDec, UInt8 i_u8Pos)
{
    for (int e = 0; e < CDecoder::MAX_WINDOWS; ++e) {
        CStreamReceiveAndWriter* pPipe = i_objDec.m_pStreamReceiver[e];
        if (pPipe != nullptr && pPipe->m_u8SrcIdx == i_u8Pos)
            return pPipe->m_u8VdecIdx;
    }
    return -1;
}

int EntryOfSlot(CDecoder& i_objDec, int i_s32Slot)
{
    for (int e = 0; e < CDecoder::MAX_WINDOWS; ++e) {
        CStreamReceiveAndWriter* pPipe = i_objDec.m_pStreamReceiver[e];
        if (pPipe != nullptr && pPipe->m_u8VdecIdx == i_s32Slot)
            return e;
    }
    return -1;
}

// AddStream of a source showing whole at the overlay position.
Bool OpenWindow(CDecoder& io_objDec, E_VO_VIDEO_LAYER i_eLayer, UInt8 i_u8Pos, const char* i_pszSource,
                T_WindowRect i_stPos)
{
    char szName[CDecoder::SRC_NAME_SIZE];
    snprintf(szName, sizeof szName, "%s", i_pszSource);
    T_WindowRect stArea = {1920, 1080, 0, 0, 1920, 1080};
    return io_objDec.AddStream(i_eLayer, i_u8Pos, szName, static_cast<SInt8>(strlen(szName)), &stArea.s32RefWidth,
                               WINDOW_RECT_VALUES, &i_stPos.s32RefWidth, WINDOW_RECT_VALUES);
}

int Pipelines(CDecoder& i_objDec)
{
    int s32Pipes = 0;
    for (int e = 0; e < CDecoder::MAX_WINDOWS; ++e)
        s32Pipes += i_objDec.m_pStreamReceiver[e] != nullptr;
    return s32Pipes;
}

// Single-source mode with the sources in i_pszSelect.
void ReconnectSingle(CDecoder& io_objDec, const char* i_pszSelect)
{
    snprintf(g_szVideoOverlay, sizeof g_szVideoOverlay, "%s", "n");
    snprintf(g_szch_select[0], sizeof g_szch_select[0], "%s", i_pszSelect);
    io_objDec.ReconnectStreams();
}

void CopyMemberships(const std::string& i_strWork)
{
    const std::string strTmp = i_strWork + "/igmp.tmp";
    FILE* pIn = fopen("/proc/net/igmp", "r");
    FILE* pOut = pIn != nullptr ? fopen(strTmp.c_str(), "w") : nullptr;
    if (pOut != nullptr) {
        char acBuf[4096];
        size_t n;
        while ((n = fread(acBuf, 1, sizeof acBuf, pIn)) > 0)
            fwrite(acBuf, 1, n, pOut);
        fclose(pOut);
        rename(strTmp.c_str(), (i_strWork + "/igmp").c_str());
    }
    if (pIn != nullptr)
        fclose(pIn);
}

void StopWall(CDecoder& io_objDec)
{
    {
        CMutexGuard objGuard(&io_objDec.m_objPipelineMutex);
        for (int e = 0; e < CDecoder::MAX_WINDOWS; ++e) {
            if (io_objDec.m_pStreamReceiver[e] != nullptr) {
                io_objDec.m_pStreamReceiver[e]->Stop();
                delete io_objDec.m_pStreamReceiver[e];
            }
        }
        delete[] io_objDec.m_pStreamReceiver;
        io_objDec.m_pStreamReceiver = nullptr;
    }
    CDecoder::UnbindIfBound(HI_ID_VOU, CDecoder::VIRTUAL_VO_DEV, 0, HI_ID_VPSS, io_objDec.m_objVPSS.m_VpssGrp, 0);
    io_objDec.DeleteWindowChains();
    CVO::StopDev(CDecoder::VIRTUAL_VO_DEV);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s WORKDIR\n", argv[0]);
        return 2;
    }
    const std::string strWork = argv[1];
    SelectParamDefaults(IPDECODER_PARAM_DEFAULTS);
    StartProgramRuntime();
    if (!CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 2)) {
        fprintf(stderr, "media system did not start\n");
        return 1;
    }
    CDecoder objDec(0);
    objDec.SetOutputType(0);
    objDec.CreateWindowChains();
    // The physical output: device 1 at 1080P_60 showing the main group.
    objDec.m_objVO.m_stRect = RECT_S{0, 0, 1920, 1080};
    if (!CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0) || !objDec.m_objVO.Start()) {
        fprintf(stderr, "output did not start\n");
        return 1;
    }
    StartWall(objDec);
    BindVPSS2VO(&objDec.m_objVPSS, &objDec.m_objVO, -1);
    objDec.IntfSyncCheck();
    Say("started");

    bool bDel = false, bAdd = false, bCover = false, bResume = false, bReconnect = false, bSingle = false;
    bool bSame = false, bOther = false;
    const std::string strSingle = std::string(SOURCES[2]) + ";" + SOURCES[0];
    while (g_bRunFlag && !Exists(strWork + "/done")) {
        if (!bDel && Exists(strWork + "/del")) {
            bDel = true;
            int s32Entry = EntryOfSlot(objDec, 1);
            char szName[CDecoder::SRC_NAME_SIZE];
            snprintf(szName, sizeof szName, "%s", SOURCES[1]);
            Bool bOk = s32Entry >= 0 && objDec.DelStream(static_cast<UInt8>(s32Entry), 1, szName, 12);
            if (bOk) {
                // The caller's part: one window less, its name gone.
                objDec.m_s8SrcNum = static_cast<SInt8>(objDec.m_s8SrcNum - 1);
                objDec.m_aszSrcName[1][0] = '\0';
            }
            Say("deleted %d", bOk ? 1 : 0);
        }
        if (!bAdd && Exists(strWork + "/add")) {
            bAdd = true;
            Bool bOk =
                OpenWindow(objDec, E_VO_VIDEO_LAYER_TOP, 1, SOURCES[3], T_WindowRect{1920, 1080, 960, 0, 960, 540});
            Say("added %d slot %d", bOk ? 1 : 0, SlotAt(objDec, 1));
        }
        if (!bCover && Exists(strWork + "/cover")) {
            bCover = true;
            Bool bOk =
                OpenWindow(objDec, E_VO_VIDEO_LAYER_BOTTOM, 4, SOURCES[0], T_WindowRect{1920, 1080, 0, 0, 960, 1080});
            objDec.StopCoveredStreams();
            Say("covered %d slot %d", bOk ? 1 : 0, SlotAt(objDec, 4));
        }
        if (!bResume && Exists(strWork + "/resume")) {
            bResume = true;
            objDec.ResumeStreamDelivery();
            Say("resumed");
        }
        if (!bReconnect && Exists(strWork + "/reconnect")) {
            bReconnect = true;
            snprintf(g_szVideoOverlay, sizeof g_szVideoOverlay, "%s", "y");
            snprintf(g_szch_select[0], sizeof g_szch_select[0], "%s;%s;%s;%s;001122334499", SOURCES[0], SOURCES[1],
                     SOURCES[2], SOURCES[3]);
            objDec.ReconnectStreams();
            Say("reconnected %d", objDec.m_s8SrcNum);
        }
        if (!bSingle && Exists(strWork + "/single")) {
            bSingle = true;
            objDec.m_objVDEC.m_PicSize = MPP_PIC_1920x1200;
            objDec.m_objVDEC.Start(FALSE, FALSE);
            ReconnectSingle(objDec, strSingle.c_str());
            Say("single %d", Pipelines(objDec));
        }
        if (!bSame && Exists(strWork + "/same")) {
            bSame = true;
            ReconnectSingle(objDec, strSingle.c_str());
            Say("same %d", Pipelines(objDec));
        }
        if (!bOther && Exists(strWork + "/other")) {
            bOther = true;
            ReconnectSingle(objDec, (std::string(SOURCES[0]) + ";" + SOURCES[2]).c_str());
            Say("other %d", Pipelines(objDec));
        }
        CopyMemberships(strWork);
        CThread::SleepMs(100);
    }

    StopWall(objDec);
    if (objDec.m_objVDEC.m_bStarted) {
        CDecoder::UnbindIfBound(HI_ID_VDEC, 0, objDec.m_objVDEC.m_VdecChn, HI_ID_VPSS, objDec.m_objVPSS.m_VpssGrp, 0);
        objDec.m_objVDEC.Stop();
    }
    UnBindVPSSFromVO(&objDec.m_objVPSS, &objDec.m_objVO, -1);
    objDec.m_objVO.Stop();
    CVO::StopDev(1);
    objDec.m_objVPSS.Stop();
    StopProgramRuntime();
    return 0;
}
