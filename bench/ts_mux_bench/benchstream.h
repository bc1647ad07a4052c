// Shared by the TS benchmarks: the pre-split H.264 access units both
// muxers get, our muxer driven the way the TS stream sender drives it, and
// the median of interleaved timing runs.
#ifndef BENCH_TS_MUX_BENCH_BENCHSTREAM_H
#define BENCH_TS_MUX_BENCH_BENCHSTREAM_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tslib/tsmuxer.h"

const UInt16 BENCH_VIDEO_PID = 0x1010;
const UInt64 BENCH_BASE_TS = 90000; // first DTS (90 kHz)

struct BenchAu {
    std::vector<UInt8> vecData; // Annex B, starting with an access unit delimiter
    UInt64 u64Pts;              // 90 kHz
    UInt64 u64Dts;
    bool bKey;
};

struct BenchStream {
    std::string strName;
    double dFrameRate;
    std::vector<BenchAu> vecAus;
    size_t Bytes() const;
};

// i_u32Seconds of 60 fps video at 20 Mbit/s with a key frame every 60
// frames; sizes and bytes from a fixed-seed generator, so every run and
// every machine gets the same stream.
BenchStream MakeSyntheticStream(UInt32 i_u32Seconds);

// i_u32Seconds of 1280x720 at 60 fps, 20 Mbit/s, GOP 60, two B-frames,
// encoded by libx264 from a moving test picture; empty on failure.
BenchStream MakeX264Stream(UInt32 i_u32Seconds);

// Feeds every access unit through a PES packer into a fresh CTSMuxer with
// one H.264 stream, PAT and PMT before every key frame (as the sender does),
// and hands each delivered chunk to i_fnSink. Returns the TS bytes written
// or 0 on a muxer error (printed).
size_t MuxWithOurs(const BenchStream& i_tStream, const std::function<void(const UInt8*, size_t)>& i_fnSink);

struct AVFormatContext;

// Drives libavformat's mpegts muxer (its output already set) the way ours
// runs: one H.264 stream at 90 kHz, PAT/PMT only where the key frames force
// them, SDT once, a PCR in every frame; header, every access unit, trailer.
// Returns libavformat's result (negative on an error).
int MuxWithLavfContext(AVFormatContext* io_pCtx, const BenchStream& i_tStream);

struct AVPacket;
// Reads an in-memory transport stream with libavformat's mpegts demuxer
// (custom I/O from memory, no parsers, no filling in) and hands every packet
// with its stream's PID to i_fnPacket, as av_read_frame gives it. True when
// the demuxer read to the end (errors printed).
bool DemuxWithLavf(const std::vector<UInt8>& i_vecTs, const std::function<void(const AVPacket*, int)>& i_fnPacket);

// Runs each job i_u32Rounds times, the jobs taking turns within a round so
// that drift of the machine's speed hits all alike; returns each job's
// median wall time in nanoseconds.
std::vector<double> MedianInterleaved(const std::vector<std::function<void()>>& i_vecJobs, UInt32 i_u32Rounds);

// The programs' main: "<program> [rounds] [x264 seconds]". Runs i_fnBench
// (stream, rounds) on the synthetic stream and, when asked, on a libx264
// one; 0, 1 when a run failed, 2 on a bad argument.
int BenchMain(int argc, char** argv, const std::function<bool(const BenchStream&, UInt32)>& i_fnBench);

#endif
