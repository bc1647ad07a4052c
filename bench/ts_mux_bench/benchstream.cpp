/*
 * Builds H.264 test streams, pushes them through two TS muxers and one demuxer, and times the
 * runs. The synthetic and x264 generators fill a BenchStream with access units in decode order on
 * a 90 kHz clock; MuxWithOurs and MuxWithLavfContext both take that same stream, so their outputs
 * can be compared. DemuxWithLavf reads a finished transport stream back from memory. BenchMain
 * ties it together: it generates each stream, hands it to the calling program's bench function and
 * turns the result into an exit code, while MedianInterleaved does the timing for that function.
 */
#include "benchstream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <x264.h>
}

namespace {

const UInt64 TICKS_PER_FRAME = 1500; // 60 fps at 90 kHz

// xorshift64*: fixed seed, the same bytes everywhere.
struct Rng {
    // Must be seeded non-zero: the shifts and XORs turn zero into zero for good.
    UInt64 u64State;
    UInt64 Next()
    {
        u64State ^= u64State >> 12;
        u64State ^= u64State << 25;
        u64State ^= u64State >> 27;
        return u64State * 0x2545F4914F6CDD1Dull;
    }
};

} // namespace

size_t BenchStream::Bytes() const
{
    size_t u = 0;
    for (const BenchAu& t : vecAus)
        u += t.vecData.size();
    return u;
}

BenchStream MakeSyntheticStream(UInt32 i_u32Seconds)
{
    // 20 Mbit/s at 60 fps is 41667 bytes a frame; in a GOP of 60 the key
    // frame is as large as six others, the rest vary by up to +-25 %.
    const size_t uGop = 60, uPerSecond = 20000000 / 8;
    // 2500000 / 65 = 38461 bytes for an ordinary frame and 230766 for a key frame, so one key
    // frame and 59 others come to about one second's budget.
    const size_t uOther = uPerSecond / (uGop - 1 + 6), uKey = 6 * uOther;
    BenchStream t;
    t.strName = "synthetic";
    t.dFrameRate = 60.0;
    Rng objRng = {0x4B49560054530001ull};
    const size_t uFrames = (size_t)i_u32Seconds * 60;
    t.vecAus.resize(uFrames);
    for (size_t i = 0; i < uFrames; ++i) {
        BenchAu& tAu = t.vecAus[i];
        tAu.bKey = i % uGop == 0;
        // Ordinary sizes run from 28845 to 48074 bytes (28845 + 0..19229), averaging about uOther.
        // Key frames draw no random number for their size.
        size_t uSize = tAu.bKey ? uKey : uOther * 3 / 4 + objRng.Next() % (uOther / 2);
        // Delimiter, then one slice NAL (IDR 0x65 or non-IDR 0x41) of
        // random bytes without zeros, so no start code appears inside.
        static const UInt8 au8Head[] = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1};
        tAu.vecData.assign(au8Head, au8Head + sizeof(au8Head));
        tAu.vecData.push_back(tAu.bKey ? 0x65 : 0x41);
        tAu.vecData.resize(uSize);
        // Starts at 11, just past the NAL header byte. The OR sets the low bit of each byte, so
        // none can be zero, and the min() cuts the last 8-byte step to what is left of the unit.
        for (size_t j = sizeof(au8Head) + 1; j < uSize; j += 8) {
            UInt64 u64 = objRng.Next() | 0x0101010101010101ull;
            memcpy(&tAu.vecData[j], &u64, std::min<size_t>(8, uSize - j));
        }
        // No reordering here, so PTS equals DTS; frame 60 gets 90000 + 60 * 1500 = 180000.
        tAu.u64Pts = tAu.u64Dts = BENCH_BASE_TS + i * TICKS_PER_FRAME;
    }
    return t;
}

// The early returns give back a stream without access units, which BenchMain takes as an encoder
// failure.
BenchStream MakeX264Stream(UInt32 i_u32Seconds)
{
    BenchStream t;
    t.strName = "x264";
    t.dFrameRate = 60.0;
    const int W = 1280, H = 720;
    x264_param_t tParam;
    if (x264_param_default_preset(&tParam, "veryfast", nullptr) != 0)
        return t;
    // These settings have to follow the preset call, which fills in the whole structure, and
    // precede the profile call, which constrains what has been chosen.
    tParam.i_width = W;
    tParam.i_height = H;
    tParam.i_csp = X264_CSP_I420;
    tParam.i_fps_num = 60;
    tParam.i_fps_den = 1;
    // One tick per frame, so i_pts is simply the frame number and fnTake scales it by
    // TICKS_PER_FRAME.
    tParam.i_timebase_num = 1;
    tParam.i_timebase_den = 60;
    tParam.b_vfr_input = 0;
    tParam.i_keyint_max = 60;
    tParam.i_keyint_min = 60;
    // Scene cut detection could otherwise place key frames off the 60-frame grid.
    tParam.i_scenecut_threshold = 0;
    tParam.i_bframe = 2;
    tParam.b_aud = 1;
    tParam.b_annexb = 1;
    // SPS and PPS travel in the stream before each key frame; MuxWithLavfContext passes no
    // extradata that could carry them instead.
    tParam.b_repeat_headers = 1;
    tParam.rc.i_rc_method = X264_RC_ABR;
    tParam.rc.i_bitrate = 20000;
    tParam.i_log_level = X264_LOG_ERROR;
    if (x264_param_apply_profile(&tParam, "high") != 0)
        return t;
    x264_t* pEnc = x264_encoder_open(&tParam);
    if (pEnc == nullptr)
        return t;
    x264_picture_t tPic, tOut;
    x264_picture_alloc(&tPic, X264_CSP_I420, W, H);
    Rng objRng = {0x4B49560078323634ull};
    // Reads tOut by reference, so it has to run right after the encode call that filled it. A size
    // of 0 means the encoder is still holding frames back.
    auto fnTake = [&](int i_s32Size, x264_nal_t* i_pNals) {
        if (i_s32Size <= 0)
            return;
        BenchAu tAu;
        // x264 lays the payloads of one call's NALs end to end, so a single copy from the first
        // one takes the whole access unit.
        tAu.vecData.assign(i_pNals[0].p_payload, i_pNals[0].p_payload + i_s32Size);
        // Two B-frames put the first DTS two frames before the first PTS.
        tAu.u64Pts = BENCH_BASE_TS + (UInt64)(tOut.i_pts * (SInt64)TICKS_PER_FRAME);
        // An i_dts of -2 gives -3000, which wraps as unsigned, and the addition wraps back to
        // 87000.
        tAu.u64Dts = BENCH_BASE_TS + (UInt64)(tOut.i_dts * (SInt64)TICKS_PER_FRAME);
        tAu.bKey = tOut.b_keyframe != 0;
        t.vecAus.push_back(std::move(tAu));
    };
    const int s32Frames = (int)i_u32Seconds * 60;
    for (int f = 0; f < s32Frames; ++f) {
        // A moving diagonal gradient with noise, so the encoder has to spend bits.
        for (int y = 0; y < H; ++y) {
            // Rows are addressed by stride, which may be wider than the picture.
            UInt8* pRow = tPic.img.plane[0] + y * tPic.img.i_stride[0];
            for (int x = 0; x < W; ++x)
                pRow[x] = (UInt8)((x + y + 4 * f) + (objRng.Next() & 15));
        }
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < H / 2; ++y)
                memset(tPic.img.plane[p] + y * tPic.img.i_stride[p], (UInt8)(128 + p * 20 + (f & 31)), W / 2);
        tPic.i_pts = f;
        x264_nal_t* pNals = nullptr;
        int s32Nals = 0;
        int s32Size = x264_encoder_encode(pEnc, &pNals, &s32Nals, &tPic, &tOut);
        fnTake(s32Size, pNals);
    }
    // A null picture asks for the frames held back for B-frame reordering and lookahead; without
    // this loop the end of the stream would be lost.
    while (x264_encoder_delayed_frames(pEnc) > 0) {
        x264_nal_t* pNals = nullptr;
        int s32Nals = 0;
        int s32Size = x264_encoder_encode(pEnc, &pNals, &s32Nals, nullptr, &tOut);
        if (s32Size < 0)
            break;
        fnTake(s32Size, pNals);
    }
    x264_picture_clean(&tPic);
    x264_encoder_close(pEnc);
    return t;
}

size_t MuxWithOurs(const BenchStream& i_tStream, const std::function<void(const UInt8*, size_t)>& i_fnSink)
{
    // Static, so only the first call pays for this allocation and later measured runs don't count
    // it. Concurrent calls would share the buffer.
    static std::vector<UInt8> s_vecChunk(TSMUX_MAX_CHUNK_LEN);
    CTSMuxer objMuxer;
    T_TSMuxConfig tConfig = {};
    tConfig.u8StreamId = 0xE0;
    tConfig.f32FrameRate = (float)i_tStream.dFrameRate;
    UInt32 u32Err = objMuxer.AddStream(BENCH_VIDEO_PID, 0x1B, 0xE0, nullptr, 0);
    CPESPacker* pPacker = objMuxer.CreatePesPacker();
    T_PesSetInfo tSet = {0xE0, (float)i_tStream.dFrameRate};
    if (u32Err == 0)
        u32Err = pPacker->SetPesInfo(&tSet, 0);
    if (u32Err == 0)
        u32Err = objMuxer.SetConfigInfo(&tConfig);
    size_t uBytes = 0;
    // u32Err carries the state through the loop: each later step runs only while it is 0, and the
    // first real error ends the muxing.
    for (size_t i = 0; u32Err == 0 && i < i_tStream.vecAus.size(); ++i) {
        const BenchAu& tAu = i_tStream.vecAus[i];
        if (tAu.bKey) {
            UInt8 au8Psi[500];
            UInt32 u32Len = sizeof(au8Psi);
            u32Err = objMuxer.GetPSIData(au8Psi, &u32Len);
            i_fnSink(au8Psi, u32Len);
            uBytes += u32Len;
        }
        T_PayloadInfo tIn = {};
        tIn.pBuf = const_cast<UInt8*>(tAu.vecData.data());
        tIn.u32Length = (UInt32)tAu.vecData.size();
        tIn.u32FrameType = tAu.bKey ? TS_FRAME_IDR : TS_FRAME_P;
        tIn.u64PTS = tAu.u64Pts;
        tIn.u64DTS = tAu.u64Dts;
        T_PesInfo tPes = {};
        if (u32Err == 0)
            u32Err = pPacker->InputPayload(&tIn);
        if (u32Err == 0)
            u32Err = pPacker->GetPesInfo(&tPes);
        if (u32Err == 0) {
            u32Err =
                objMuxer.InputPes(BENCH_VIDEO_PID, tPes.pBuf, tPes.u32Length, tPes.u32FrameType, tPes.u64SrcTime, 0, 0);
            // Given back even when InputPes failed, because GetPesInfo had succeeded. tPes.pBuf is
            // not used after this.
            pPacker->ReleasePesInfo(&tPes);
        }
        while (u32Err == 0) {
            // Goes in as the buffer's capacity and comes back as the chunk's length, so it is
            // reset for each call.
            UInt32 u32Len = (UInt32)s_vecChunk.size();
            T_TSOutputInfo tInfo = {};
            u32Err = objMuxer.GetTSData(s_vecChunk.data(), &u32Len, 1, &tInfo);
            if (u32Err == 0) {
                i_fnSink(s_vecChunk.data(), u32Len);
                uBytes += u32Len;
            }
        }
        // Running dry is the normal end of the drain loop, so it is cleared before the next access
        // unit; other codes stay set.
        if (u32Err == TSMUX_ERR_NO_TS_DATA)
            u32Err = 0;
    }
    objMuxer.DestroyPesPacker(pPacker);
    if (u32Err != 0) {
        fprintf(stderr, "our muxer failed: %s\n", CTSMuxer::GetErrorInfo(u32Err));
        return 0;
    }
    return uBytes;
}

int MuxWithLavfContext(AVFormatContext* io_pCtx, const BenchStream& i_tStream)
{
    AVStream* pSt = avformat_new_stream(io_pCtx, nullptr);
    if (pSt == nullptr)
        return AVERROR(ENOMEM);
    pSt->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    pSt->codecpar->codec_id = AV_CODEC_ID_H264;
    pSt->codecpar->width = 1920;
    pSt->codecpar->height = 1080;
    pSt->time_base = AVRational{1, 90000};
    AVDictionary* pOpts = nullptr;
    // PAT/PMT only where the key frames force them, as ours; SDT once; a PCR
    // in every frame (16 ms < one 60 fps frame), as ours.
    av_dict_set(&pOpts, "pat_period", "3600", 0);
    av_dict_set(&pOpts, "sdt_period", "3600", 0);
    av_dict_set(&pOpts, "pcr_period", "16", 0);
    int s32Err = avformat_write_header(io_pCtx, &pOpts);
    // avformat_write_header leaves options it did not recognise in the dictionary, so it is freed
    // on success and failure alike.
    av_dict_free(&pOpts);
    AVPacket* pPkt = av_packet_alloc();
    for (size_t i = 0; s32Err >= 0 && i < i_tStream.vecAus.size(); ++i) {
        const BenchAu& tAu = i_tStream.vecAus[i];
        // The packet only borrows the access unit's memory: it has no buffer reference, so
        // av_packet_free leaves the data alone.
        pPkt->data = const_cast<UInt8*>(tAu.vecData.data());
        pPkt->size = (int)tAu.vecData.size();
        pPkt->pts = (int64_t)tAu.u64Pts;
        pPkt->dts = (int64_t)tAu.u64Dts;
        pPkt->flags = tAu.bKey ? AV_PKT_FLAG_KEY : 0;
        pPkt->stream_index = 0;
        s32Err = av_write_frame(io_pCtx, pPkt);
    }
    if (s32Err >= 0)
        s32Err = av_write_trailer(io_pCtx);
    av_packet_free(&pPkt);
    return s32Err;
}

namespace {
// Read position over a borrowed vector, which has to outlive the AVIOContext; uPos never passes
// its size.
struct MemReader {
    const std::vector<UInt8>* pvecTs;
    size_t uPos;
};

int ReadMem(void* i_pOpaque, uint8_t* o_pBuf, int i_s32Size)
{
    MemReader* pIn = static_cast<MemReader*>(i_pOpaque);
    size_t uLeft = pIn->pvecTs->size() - pIn->uPos;
    // libavformat expects AVERROR_EOF at the end, not a count of 0. With 32768-byte requests,
    // 100000 bytes come out as three full reads, one of 1696, then this.
    if (uLeft == 0)
        return AVERROR_EOF;
    size_t n = uLeft < (size_t)i_s32Size ? uLeft : (size_t)i_s32Size;
    memcpy(o_pBuf, pIn->pvecTs->data() + pIn->uPos, n);
    pIn->uPos += n;
    return (int)n;
}
} // namespace

bool DemuxWithLavf(const std::vector<UInt8>& i_vecTs, const std::function<void(const AVPacket*, int)>& i_fnPacket)
{
    const int s32IoSize = 32768;
    MemReader tIn = {&i_vecTs, 0};
    UInt8* pIoBuf = static_cast<UInt8*>(av_malloc(s32IoSize));
    AVIOContext* pIo = avio_alloc_context(pIoBuf, s32IoSize, 0, &tIn, ReadMem, nullptr, nullptr);
    AVFormatContext* pCtx = avformat_alloc_context();
    pCtx->pb = pIo;
    pCtx->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    int s32Err = avformat_open_input(&pCtx, nullptr, av_find_input_format("mpegts"), nullptr);
    if (s32Err >= 0) {
        AVPacket* pPkt = av_packet_alloc();
        while ((s32Err = av_read_frame(pCtx, pPkt)) >= 0) {
            // The packet's data is valid only during the callback, since it is unreferenced right
            // after.
            i_fnPacket(pPkt, pCtx->streams[pPkt->stream_index]->id);
            av_packet_unref(pPkt);
        }
        av_packet_free(&pPkt);
        avformat_close_input(&pCtx);
    } else {
        // A failed avformat_open_input has already freed the context and nulled pCtx, so this call
        // does nothing then.
        avformat_free_context(pCtx);
    }
    // Freed through pIo because libavformat may have replaced the buffer, leaving pIoBuf stale.
    // Custom I/O is not released by avformat_close_input.
    av_freep(&pIo->buffer);
    avio_context_free(&pIo);
    // Reading stops only on a negative code, so AVERROR_EOF is the success case here.
    if (s32Err != AVERROR_EOF) {
        char acErr[128];
        av_strerror(s32Err, acErr, sizeof(acErr));
        fprintf(stderr, "libavformat demuxer failed: %s\n", acErr);
        return false;
    }
    return true;
}

std::vector<double> MedianInterleaved(const std::vector<std::function<void()>>& i_vecJobs, UInt32 i_u32Rounds)
{
    std::vector<std::vector<double>> vecTimes(i_vecJobs.size());
    for (UInt32 r = 0; r < i_u32Rounds; ++r) {
        for (size_t k = 0; k < i_vecJobs.size(); ++k) {
            // Rotate the order each round so no job always runs first.
            size_t j = (k + r) % i_vecJobs.size();
            auto tStart = std::chrono::steady_clock::now();
            i_vecJobs[j]();
            auto tEnd = std::chrono::steady_clock::now();
            // Filed under the job's own index j, not its turn k: with three jobs, round 1 runs 1,
            // 2, 0.
            vecTimes[j].push_back((double)std::chrono::duration_cast<std::chrono::nanoseconds>(tEnd - tStart).count());
        }
    }
    std::vector<double> vecMedian;
    for (std::vector<double>& v : vecTimes) {
        std::sort(v.begin(), v.end());
        // With 11 rounds this is the sixth smallest time; an even count takes the upper of the two
        // middle ones.
        vecMedian.push_back(v.empty() ? 0 : v[v.size() / 2]);
    }
    return vecMedian;
}

int BenchMain(int argc, char** argv, const std::function<bool(const BenchStream&, UInt32)>& i_fnBench)
{
    // atoi turns text that is not a number into 0, which ends in the usage message.
    const UInt32 u32Rounds = argc > 1 ? (UInt32)atoi(argv[1]) : 11;
    const UInt32 u32X264Seconds = argc > 2 ? (UInt32)atoi(argv[2]) : 0;
    if (u32Rounds == 0) {
        fprintf(stderr, "usage: %s [rounds >= 1] [x264 seconds]\n", argv[0]);
        return 2;
    }
    // 3600 access units, about 150 MB; the temporary is freed before the x264 stream is built. A
    // failure here skips the x264 run.
    if (!i_fnBench(MakeSyntheticStream(60), u32Rounds))
        return 1;
    if (u32X264Seconds == 0)
        return 0;
    BenchStream tX264 = MakeX264Stream(u32X264Seconds);
    if (tX264.vecAus.empty()) {
        fprintf(stderr, "libx264 encoding failed\n");
        return 1;
    }
    return i_fnBench(tX264, u32Rounds) ? 0 : 1;
}
