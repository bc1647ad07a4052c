// glass2glass: how long a captured frame takes to reach an output of the
// simulated appliances, read from outside through their board files: each
// composition of the output device records its time, each capture channel
// its last frames' numbers and capture times, and the picture's frame code
// names the source and frame it shows. A frame's latency is its first
// composition's time minus its capture time.
//
//   glass2glass floor SECONDS
//       One process without network: capture (1280x720 at 30) -> encoder ->
//       decoder -> processing group -> output device 1 (1920x1080 at 60)
//       through the binding functions; the floor of any appliance road.
//   glass2glass measure SECONDS OUTBOARD[:DEV] ID:BOARD:CHN[:X,Y,W,H]...
//       Samples OUTBOARD's output device DEV (default 1) for SECONDS and,
//       per source, matches the code read in the rectangle (default the
//       whole picture) with the capture ring of channel CHN on BOARD.
//   glass2glass wait SECONDS OUTBOARD[:DEV] ID
//       Prints the milliseconds until the whole output first reads source
//       ID (at most SECONDS).
//   glass2glass switch SECONDS OUTBOARD[:DEV] ID EVENT [SWITCHOPT]
//       Run inside the decoder's host: multicasts SWITCHOPT (when given) to
//       the switch group 226.2.0.1:4322, sends EVENT to the local event port
//       127.0.0.1:1234 and prints the milliseconds until the whole output
//       first reads source ID (at most SECONDS).
//
// Prints per source: frames, median and 95th percentile in milliseconds and
// in frame times of the source, and the compositions seen and missed. It
// measures; it asserts nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/localevents.h"

#include "encoder/switchoptaddress.h"

#include "boardfile.h"
#include "mpi_sys.h"
#include "mpi_vb.h"
#include "mpi_vdec.h"
#include "mpi_venc.h"
#include "mpi_vi.h"
#include "mpi_vo.h"
#include "mpi_vpss.h"
#include "testpicturecode.h"
#include "viregion.h"
#include "voregion.h"

namespace {

typedef std::chrono::steady_clock T_Clock;

struct T_Source {
    uint32_t u32Id = 0;
    CBoardFile* pBoard = nullptr;
    int s32Chn = 0;
    uint32_t au32Rect[4] = {0, 0, 0, 0}; // all 0: the whole picture
    long s64LastFrame = -1;
    std::vector<double> vecLatencyMs;
    double dFrameMs = 0; // the source's frame time, from its capture ring
    uint32_t u32Unmatched = 0;
};

// The capture time of frame i_u32Frame (modulo 65536, as the code carries
// it) in the ring, newest first; false when it has left the ring.
bool CaptureTime(T_Source& io_stSrc, uint32_t i_u32Frame, uint64_t* o_pu64Us)
{
    T_ViCaptureRing stRing;
    if (!ReadViCapture(*io_stSrc.pBoard, io_stSrc.s32Chn, &stRing))
        return false;
    uint64_t u64N = std::min<uint64_t>(stRing.u64Count, VI_CAPTURE_RING);
    // The frame time over the newest frames that follow one another: a
    // channel enabled again (an encoder host restarted) numbers its frames
    // from 1 again, and the pause before that is no frame time.
    uint64_t u64Run = 1;
    const T_ViCapture& stNew = stRing.astEntries[(stRing.u64Count - 1) % VI_CAPTURE_RING];
    while (u64Run < u64N &&
           stRing.astEntries[(stRing.u64Count - 1 - u64Run) % VI_CAPTURE_RING].u32Frame + u64Run == stNew.u32Frame)
        ++u64Run;
    if (u64Run >= 2) {
        const T_ViCapture& stOld = stRing.astEntries[(stRing.u64Count - u64Run) % VI_CAPTURE_RING];
        io_stSrc.dFrameMs = double(stNew.u64CaptureUs - stOld.u64CaptureUs) / 1000.0 / double(u64Run - 1);
    }
    for (uint64_t i = 0; i < u64N; ++i) {
        const T_ViCapture& stEntry = stRing.astEntries[(stRing.u64Count - 1 - i) % VI_CAPTURE_RING];
        if ((stEntry.u32Frame & 0xFFFF) == i_u32Frame) {
            *o_pu64Us = stEntry.u64CaptureUs;
            return true;
        }
    }
    return false;
}

// The luma of output device i_s32Dev's newest composition when its sequence
// is not i_u64Seen; false when there is none or nothing new.
bool CopyOutput(CBoardFile& i_objOut, int i_s32Dev, uint64_t i_u64Seen, T_VoPictureHeader* o_pstHeader,
                std::vector<uint8_t>& o_vecLuma)
{
    CBoardLockGuard objGuard(i_objOut);
    uint32_t u32Size = 0;
    const uint8_t* pRegion = i_objOut.FindRegion(VoRegionName(i_s32Dev), &u32Size);
    if (pRegion == nullptr || u32Size != VO_REGION_SIZE)
        return false;
    memcpy(o_pstHeader, pRegion, sizeof(*o_pstHeader));
    if (o_pstHeader->u64Sequence == i_u64Seen || o_pstHeader->u32Width == 0 ||
        size_t(o_pstHeader->u32Stride) * o_pstHeader->u32Height > VO_REGION_SIZE - sizeof(*o_pstHeader))
        return false;
    o_vecLuma.assign(pRegion + sizeof(*o_pstHeader),
                     pRegion + sizeof(*o_pstHeader) + size_t(o_pstHeader->u32Stride) * o_pstHeader->u32Height);
    return true;
}

struct T_Totals {
    uint64_t u64Seen = 0;   // compositions looked at
    uint64_t u64Missed = 0; // compositions that came and went between two looks
};

// Samples output device i_s32Dev of i_objOut until the deadline.
T_Totals Sample(CBoardFile& i_objOut, int i_s32Dev, std::vector<T_Source>& io_vecSources, double i_dSeconds)
{
    T_Totals stTotals;
    uint64_t u64LastSeq = 0;
    std::vector<uint8_t> vecLuma;
    const T_Clock::time_point tEnd =
        T_Clock::now() + std::chrono::duration_cast<T_Clock::duration>(std::chrono::duration<double>(i_dSeconds));
    while (T_Clock::now() < tEnd) {
        T_VoPictureHeader stHeader;
        if (!CopyOutput(i_objOut, i_s32Dev, u64LastSeq, &stHeader, vecLuma)) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        if (u64LastSeq != 0 && stHeader.u64Sequence > u64LastSeq + 1)
            stTotals.u64Missed += stHeader.u64Sequence - u64LastSeq - 1;
        u64LastSeq = stHeader.u64Sequence;
        ++stTotals.u64Seen;
        for (T_Source& stSrc : io_vecSources) {
            uint32_t u32X = stSrc.au32Rect[0], u32Y = stSrc.au32Rect[1];
            uint32_t u32W = stSrc.au32Rect[2] ? stSrc.au32Rect[2] : stHeader.u32Width;
            uint32_t u32H = stSrc.au32Rect[3] ? stSrc.au32Rect[3] : stHeader.u32Height;
            T_FrameCode stCode;
            if (!ReadFrameCode(vecLuma.data(), stHeader.u32Stride, stHeader.u32Width, stHeader.u32Height, u32X, u32Y,
                               u32W, u32H, &stCode) ||
                stCode.u32Id != stSrc.u32Id || long(stCode.u32Frame) == stSrc.s64LastFrame)
                continue;
            stSrc.s64LastFrame = stCode.u32Frame;
            uint64_t u64CaptureUs = 0;
            if (!CaptureTime(stSrc, stCode.u32Frame, &u64CaptureUs) || u64CaptureUs > stHeader.u64ComposedUs) {
                ++stSrc.u32Unmatched;
                continue;
            }
            stSrc.vecLatencyMs.push_back(double(stHeader.u64ComposedUs - u64CaptureUs) / 1000.0);
        }
    }
    return stTotals;
}

double Percentile(std::vector<double> i_vec, double i_dP)
{
    if (i_vec.empty())
        return 0;
    std::sort(i_vec.begin(), i_vec.end());
    size_t u = std::min(i_vec.size() - 1, size_t(i_dP * double(i_vec.size() - 1) + 0.5));
    return i_vec[u];
}

void Report(const std::string& i_strLabel, const std::vector<T_Source>& i_vecSources, const T_Totals& i_stTotals)
{
    for (const T_Source& stSrc : i_vecSources) {
        double dMedian = Percentile(stSrc.vecLatencyMs, 0.5), dP95 = Percentile(stSrc.vecLatencyMs, 0.95);
        double dFrame = stSrc.dFrameMs > 0 ? stSrc.dFrameMs : 1;
        printf("%s, source id %u: %zu frames shown, glass to glass median %.1f ms (%.2f frame times), "
               "95th percentile %.1f ms (%.2f frame times); frame time %.1f ms; %u codes not in the capture ring\n",
               i_strLabel.c_str(), stSrc.u32Id, stSrc.vecLatencyMs.size(), dMedian, dMedian / dFrame, dP95,
               dP95 / dFrame, stSrc.dFrameMs, stSrc.u32Unmatched);
    }
    printf("%s: %llu compositions looked at, %llu came and went unseen\n", i_strLabel.c_str(),
           (unsigned long long)i_stTotals.u64Seen, (unsigned long long)i_stTotals.u64Missed);
}

#define CHECK(call)                                                                      \
    do {                                                                                 \
        HI_S32 s32Ret_ = (call);                                                         \
        if (s32Ret_ != HI_SUCCESS) {                                                     \
            fprintf(stderr, "glass2glass: %s failed: 0x%x\n", #call, unsigned(s32Ret_)); \
            return false;                                                                \
        }                                                                                \
    } while (0)

// The floor's pipeline: capture -> encoder group/channel 0; decoder 0 ->
// processing group 0 -> output device 1 channel 0 (full screen).
bool StartFloorPipeline()
{
    CBoardFile& objBoard = CBoardFile::Instance();
    objBoard.SetInput("vi.0.timing", "1280x720@30");
    objBoard.SetInput("vi.0.code", "1");
    VB_CONF_S stVb;
    memset(&stVb, 0, sizeof(stVb));
    stVb.u32MaxPoolCnt = 16;
    MPP_SYS_CONF_S stSys = {64};
    CHECK(HI_MPI_VB_SetConf(&stVb));
    CHECK(HI_MPI_VB_Init());
    CHECK(HI_MPI_SYS_SetConf(&stSys));
    CHECK(HI_MPI_SYS_Init());

    VI_DEV_ATTR_S stDev;
    memset(&stDev, 0, sizeof(stDev));
    stDev.enIntfMode = VI_MODE_BT1120_HIGHSPEED;
    stDev.au32CompMask[0] = 0x0000FF00;
    CHECK(HI_MPI_VI_SetDevAttr(0, &stDev));
    CHECK(HI_MPI_VI_EnableDev(0));
    VI_CHN_ATTR_S stChn;
    memset(&stChn, 0, sizeof(stChn));
    stChn.stCapRect = RECT_S{0, 0, 1280, 720};
    stChn.stDestSize = SIZE_S{1280, 720};
    stChn.enPixFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    CHECK(HI_MPI_VI_SetChnAttr(0, &stChn));

    VENC_CHN_ATTR_S stVenc;
    memset(&stVenc, 0, sizeof(stVenc));
    stVenc.stVeAttr.enType = PT_H264;
    VENC_ATTR_H264_S& stH264 = stVenc.stVeAttr.stAttrH264e;
    stH264.u32MaxPicWidth = stH264.u32PicWidth = 1280;
    stH264.u32MaxPicHeight = stH264.u32PicHeight = 720;
    stH264.u32BufSize = 1280 * 720 * 2;
    stH264.u32Profile = 1;
    stVenc.stRcAttr.enRcMode = VENC_RC_MODE_H264CBR;
    stVenc.stRcAttr.stAttrH264Cbr = VENC_ATTR_H264_CBR_S{30, 1, 30, 30, 4000, 0};
    CHECK(HI_MPI_VENC_CreateGroup(0));
    CHECK(HI_MPI_VENC_CreateChn(0, &stVenc));
    CHECK(HI_MPI_VENC_RegisterChn(0, 0));
    CHECK(HI_MPI_VENC_StartRecvPic(0));
    MPP_CHN_S stCapture = {HI_ID_VIU, 0, 0}, stEncoder = {HI_ID_GROUP, 0, 0};
    CHECK(HI_MPI_SYS_Bind(&stCapture, &stEncoder));

    VO_PUB_ATTR_S stPub;
    memset(&stPub, 0, sizeof(stPub));
    stPub.enIntfType = VO_INTF_HDMI;
    stPub.enIntfSync = VO_OUTPUT_1080P60;
    CHECK(HI_MPI_VO_SetPubAttr(1, &stPub));
    CHECK(HI_MPI_VO_Enable(1));
    VO_VIDEO_LAYER_ATTR_S stLayer = {{0, 0, 1920, 1080}, {1920, 1080}, 60, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
    CHECK(HI_MPI_VO_SetVideoLayerAttr(1, &stLayer));
    CHECK(HI_MPI_VO_EnableVideoLayer(1));
    VO_CHN_ATTR_S stVoChn = {1, {0, 0, 1920, 1080}, HI_FALSE};
    CHECK(HI_MPI_VO_SetChnAttr(1, 0, &stVoChn));
    CHECK(HI_MPI_VO_EnableChn(1, 0));

    VPSS_GRP_ATTR_S stGrp;
    memset(&stGrp, 0, sizeof(stGrp));
    stGrp.u32MaxW = 1920;
    stGrp.u32MaxH = 1080;
    stGrp.enPixFmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    CHECK(HI_MPI_VPSS_CreateGrp(0, &stGrp));
    CHECK(HI_MPI_VPSS_EnableChn(0, 0));
    CHECK(HI_MPI_VPSS_StartGrp(0));
    MPP_CHN_S stGroupOut = {HI_ID_VPSS, 0, 0}, stOutput = {HI_ID_VOU, 1, 0};
    CHECK(HI_MPI_SYS_Bind(&stGroupOut, &stOutput));

    VDEC_CHN_ATTR_S stVdec;
    memset(&stVdec, 0, sizeof(stVdec));
    stVdec.enType = PT_H264;
    stVdec.u32BufSize = 1920 * 1080 * 2;
    stVdec.u32PicWidth = 1920;
    stVdec.u32PicHeight = 1080;
    stVdec.stVdecVideoAttr.enMode = VIDEO_MODE_FRAME;
    CHECK(HI_MPI_VDEC_CreateChn(0, &stVdec));
    MPP_CHN_S stDecoder = {HI_ID_VDEC, 0, 0}, stGroupIn = {HI_ID_VPSS, 0, 0};
    CHECK(HI_MPI_SYS_Bind(&stDecoder, &stGroupIn));
    CHECK(HI_MPI_VDEC_StartRecvStream(0));
    CHECK(HI_MPI_VI_EnableChn(0));
    return true;
}

// Moves every coded frame of encoder channel 0 into decoder 0, as a
// stream's sender and receiver would, without the network.
void Forward(std::atomic<bool>* i_pbStop)
{
    int s32Fd = HI_MPI_VENC_GetFd(0);
    std::vector<HI_U8> vecAu;
    while (!i_pbStop->load()) {
        struct pollfd stPoll = {s32Fd, POLLIN, 0};
        if (poll(&stPoll, 1, 100) != 1)
            continue;
        VENC_CHN_STAT_S stStat;
        if (HI_MPI_VENC_Query(0, &stStat) != HI_SUCCESS || stStat.u32CurPacks == 0)
            continue;
        std::vector<VENC_PACK_S> vecPacks(stStat.u32CurPacks);
        VENC_STREAM_S stStream = {vecPacks.data(), stStat.u32CurPacks, 0};
        if (HI_MPI_VENC_GetStream(0, &stStream, HI_FALSE) != HI_SUCCESS)
            continue;
        vecAu.clear();
        HI_U64 u64Pts = 0;
        for (HI_U32 i = 0; i < stStream.u32PackCount; ++i) {
            const VENC_PACK_S& stPack = vecPacks[i];
            vecAu.insert(vecAu.end(), stPack.pu8Addr[0], stPack.pu8Addr[0] + stPack.u32Len[0]);
            if (stPack.u32Len[1] != 0)
                vecAu.insert(vecAu.end(), stPack.pu8Addr[1], stPack.pu8Addr[1] + stPack.u32Len[1]);
            u64Pts = stPack.u64PTS;
        }
        HI_MPI_VENC_ReleaseStream(0, &stStream);
        VDEC_STREAM_S stIn = {vecAu.data(), static_cast<HI_U32>(vecAu.size()), u64Pts};
        HI_MPI_VDEC_SendStream(0, &stIn, HI_TRUE);
    }
}

int Floor(double i_dSeconds)
{
    if (!StartFloorPipeline())
        return 1;
    std::atomic<bool> bStop(false);
    std::thread objForward(Forward, &bStop);
    std::vector<T_Source> vecSources(1);
    vecSources[0].u32Id = 1;
    vecSources[0].pBoard = &CBoardFile::Instance();
    T_Totals stTotals = Sample(CBoardFile::Instance(), 1, vecSources, i_dSeconds);
    bStop = true;
    objForward.join();
    Report("floor (one process, no network)", vecSources, stTotals);
    return vecSources[0].vecLatencyMs.empty() ? 1 : 0;
}

int Usage()
{
    fprintf(stderr, "usage: glass2glass floor SECONDS\n"
                    "       glass2glass measure SECONDS OUTBOARD[:DEV] ID:BOARD:CHN[:X,Y,W,H]...\n"
                    "       glass2glass wait SECONDS OUTBOARD[:DEV] ID\n"
                    "       glass2glass switch SECONDS OUTBOARD[:DEV] ID EVENT [SWITCHOPT]\n");
    return 2;
}

// "BOARD[:DEV]" split; DEV defaults to 1.
std::string OutputBoard(const char* i_pszArg, int* o_ps32Dev)
{
    std::string strOut = i_pszArg;
    *o_ps32Dev = 1;
    size_t uColon = strOut.rfind(':');
    if (uColon != std::string::npos) {
        *o_ps32Dev = atoi(strOut.c_str() + uColon + 1);
        strOut.resize(uColon);
    }
    return strOut;
}

// i_u32Addr in host order.
bool SendText(const std::string& i_strText, uint32_t i_u32Addr, uint16_t i_u16Port)
{
    int s32Fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (s32Fd < 0)
        return false;
    sockaddr_in stTo{};
    stTo.sin_family = AF_INET;
    stTo.sin_port = htons(i_u16Port);
    stTo.sin_addr.s_addr = htonl(i_u32Addr);
    bool bSent = sendto(s32Fd, i_strText.data(), i_strText.size(), 0, reinterpret_cast<sockaddr*>(&stTo),
                        sizeof(stTo)) == ssize_t(i_strText.size());
    close(s32Fd);
    return bSent;
}

// The source id the whole output reads, -1 for none.
long OutputId(CBoardFile& i_objOut, int i_s32Dev, std::vector<uint8_t>& io_vecLuma)
{
    T_VoPictureHeader stHeader;
    T_FrameCode stCode;
    if (!CopyOutput(i_objOut, i_s32Dev, ~0ull, &stHeader, io_vecLuma) ||
        !ReadFrameCode(io_vecLuma.data(), stHeader.u32Stride, stHeader.u32Width, stHeader.u32Height, 0, 0,
                       stHeader.u32Width, stHeader.u32Height, &stCode))
        return -1;
    return long(stCode.u32Id);
}

// Sends the switch's texts (i_argc > 2) and waits for source i_argv[1] on
// the whole output; prints the milliseconds or "timeout".
int Switch(double i_dSeconds, int i_argc, char** i_argv)
{
    int s32Dev = 1;
    std::string strOut = OutputBoard(i_argv[0], &s32Dev);
    CBoardFile objOut(strOut.c_str());
    if (!objOut.IsShared()) {
        fprintf(stderr, "glass2glass: cannot use board %s\n", strOut.c_str());
        return 1;
    }
    const long s64Id = atol(i_argv[1]);
    std::vector<uint8_t> vecLuma;
    const T_Clock::time_point tStart = T_Clock::now();
    if ((i_argc > 3 && !SendText(i_argv[3], SWITCH_OPT_GROUP, SWITCH_OPT_PORT)) ||
        (i_argc > 2 && !SendText(i_argv[2], ntohl(inet_addr(LOCAL_EVENT_ADDR)), LOCAL_EVENT_PORT))) {
        fprintf(stderr, "glass2glass: cannot send\n");
        return 1;
    }
    while (T_Clock::now() - tStart < std::chrono::duration<double>(i_dSeconds)) {
        if (OutputId(objOut, s32Dev, vecLuma) == s64Id) {
            printf("%.1f\n", std::chrono::duration<double, std::milli>(T_Clock::now() - tStart).count());
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    printf("timeout\n");
    return 1;
}

int Measure(double i_dSeconds, int i_argc, char** i_argv)
{
    int s32Dev = 1;
    std::string strOut = OutputBoard(i_argv[0], &s32Dev);
    std::vector<std::unique_ptr<CBoardFile>> vecBoards;
    vecBoards.emplace_back(new CBoardFile(strOut.c_str()));
    if (!vecBoards[0]->IsShared()) {
        fprintf(stderr, "glass2glass: cannot use board %s\n", strOut.c_str());
        return 1;
    }
    std::vector<T_Source> vecSources;
    for (int i = 1; i < i_argc; ++i) {
        T_Source stSrc;
        char szBoard[4096];
        int s32Used = 0;
        if (sscanf(i_argv[i], "%u:%4095[^:]:%d%n", &stSrc.u32Id, szBoard, &stSrc.s32Chn, &s32Used) != 3)
            return Usage();
        if (i_argv[i][s32Used] == ':' && sscanf(i_argv[i] + s32Used + 1, "%u,%u,%u,%u", &stSrc.au32Rect[0],
                                                &stSrc.au32Rect[1], &stSrc.au32Rect[2], &stSrc.au32Rect[3]) != 4)
            return Usage();
        vecBoards.emplace_back(new CBoardFile(szBoard));
        if (!vecBoards.back()->IsShared()) {
            fprintf(stderr, "glass2glass: cannot use board %s\n", szBoard);
            return 1;
        }
        stSrc.pBoard = vecBoards.back().get();
        vecSources.push_back(stSrc);
    }
    if (vecSources.empty())
        return Usage();
    T_Totals stTotals = Sample(*vecBoards[0], s32Dev, vecSources, i_dSeconds);
    Report("output " + strOut + " device " + std::to_string(s32Dev), vecSources, stTotals);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    double dSeconds = atof(argv[2]);
    if (dSeconds <= 0)
        return Usage();
    if (strcmp(argv[1], "floor") == 0 && argc == 3)
        return Floor(dSeconds);
    if (strcmp(argv[1], "measure") == 0 && argc >= 5)
        return Measure(dSeconds, argc - 3, argv + 3);
    if (strcmp(argv[1], "wait") == 0 && argc == 5)
        return Switch(dSeconds, argc - 3, argv + 3);
    if (strcmp(argv[1], "switch") == 0 && (argc == 6 || argc == 7))
        return Switch(dSeconds, argc - 3, argv + 3);
    return Usage();
}
