// Plays a 60 fps recording of N seconds (made here with ffmpeg's libx264)
// through the controller's playback loop on the media stand-in and reports
// the rate at which video frames were handed to the decoder and the spread
// of the intervals between them (median, 99th percentile), next to the wall
// time that `ffmpeg -re -i FILE -c copy -f null -` takes for the same file in
// the same run, as the ratio ours / ffmpeg. The loop paces at 61 frames a
// second, so about 60/61 is expected.
//
// Runs only inside a sandboxed host (scripts/kivhost --mac 02:00:00:12:34:56),
// where "/mnt" and the parameter file are private:
//   playback_pacing [seconds of the recording, default 30]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp.h"
#include "mpp/vo.h"

#include "common/handler.h"
#include "common/parse_handler.h"
#include "common/send_handler.h"

#include "baseruntime.h"
#include "encoder7844.h"
#include "hdmimicmixer.h"
#include "mpi_sys.h"

namespace {

typedef std::chrono::steady_clock Clock;

const char* const REC_DIR = "/mnt/020000123456_REC/";

// Notes when each video frame leaves the parse handler.
class CFrameClock : public CHandler
{
public:
    SInt32 process(UInt8*, UInt32, stDataDescInfo* io_pInfo) override
    {
        if (io_pInfo != nullptr && io_pInfo->u32DataType <= DATA_DESC_VIDEO_LAST) {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            m_vecTimes.push_back(Clock::now());
        }
        return 1;
    }
    std::vector<Clock::time_point> Times()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecTimes;
    }

private:
    std::mutex m_objMutex;
    std::vector<Clock::time_point> m_vecTimes;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

int Run(const std::string& i_strCmd)
{
    int s32Rc = system(i_strCmd.c_str());
    return WIFEXITED(s32Rc) ? WEXITSTATUS(s32Rc) : -1;
}

double Percentile(std::vector<double> i_vec, double i_dFraction)
{
    if (i_vec.empty())
        return 0;
    std::sort(i_vec.begin(), i_vec.end());
    size_t u = static_cast<size_t>(i_dFraction * double(i_vec.size() - 1) + 0.5);
    return i_vec[std::min(u, i_vec.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    const int s32Seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    if (mount("tmpfs", "/mnt", "tmpfs", 0, "size=512m,mode=0755") != 0) {
        fprintf(stderr, "cannot mount a tmpfs on /mnt: run inside scripts/kivhost\n");
        return 2;
    }
    mkdir(REC_DIR, 0755);
    const std::string strFile = std::string(REC_DIR) + "001_1920x1080.mpg";
    const std::string strMake = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=60 -t " +
                                std::to_string(s32Seconds) +
                                " -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -f mpegts '" + strFile + "'";
    if (Run(strMake) != 0) {
        fprintf(stderr, "ffmpeg could not make the recording\n");
        return 1;
    }
    const size_t nFrames = size_t(s32Seconds) * 60;

    // ffmpeg reading the file at its native rate.
    Clock::time_point tStart = Clock::now();
    if (Run("ffmpeg -loglevel error -re -i '" + strFile + "' -c copy -f null -") != 0) {
        fprintf(stderr, "ffmpeg -re failed\n");
        return 1;
    }
    const double dFfmpeg = Seconds(Clock::now() - tStart);

    // The program's start-up as far as playback needs it.
    StartBaseRuntime(2);
    unlink(KIV_PARAM_FILE);
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        if (objFile.Load() != 0)
            return 1;
        load_all_params(&objFile, TRUE);
    }
    if (!CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2) ||
        !CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 6, FALSE, 0))
        return 1;
    HI_MPI_SYS_InitPtsBase(GetWallClockUs());
    InstallHdmiMicMixerMaker();

    CFrameClock objClock;
    std::vector<Clock::time_point> vecTimes;
    {
        CEncoder7844 objEnc(0);
        objEnc.m_pParseHandler->AddNextHandler(&objClock);
        g_eWorkMode = WORK_MODE_PLAYBACK;
        objEnc.Start();
        // Until the file's frames are through, or nothing came for 10 s.
        size_t nSeen = 0;
        Clock::time_point tLast = Clock::now();
        while (nSeen < nFrames && Clock::now() - tLast < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            size_t n = objClock.Times().size();
            if (n != nSeen) {
                nSeen = n;
                tLast = Clock::now();
            }
        }
        objEnc.StopAndJoin();
        vecTimes = objClock.Times();
    }
    umount2("/mnt", MNT_DETACH);
    if (vecTimes.size() < 2) {
        fprintf(stderr, "no frames were delivered\n");
        return 1;
    }
    if (vecTimes.size() > nFrames)
        vecTimes.resize(nFrames);

    std::vector<double> vecIntervals;
    for (size_t i = 1; i < vecTimes.size(); ++i)
        vecIntervals.push_back(Seconds(vecTimes[i] - vecTimes[i - 1]) * 1000.0);
    const double dOurs = Seconds(vecTimes.back() - vecTimes.front());
    // ffmpeg's time covers the whole file: ours is scaled to the same span.
    const double dOursWhole = dOurs * double(nFrames) / double(vecTimes.size() - 1);
    printf("recording: %d s at 60 fps, %zu frames; delivered %zu\n", s32Seconds, nFrames, vecTimes.size());
    printf("playback loop: %.2f fps, interval median %.2f ms, p99 %.2f ms, %.2f s for the file\n",
           double(vecTimes.size() - 1) / dOurs, Percentile(vecIntervals, 0.5), Percentile(vecIntervals, 0.99),
           dOursWhole);
    printf("ffmpeg -re: %.2f s for the file\n", dFfmpeg);
    printf("ratio ours / ffmpeg: %.3f (pacing at 61 fps: %.3f)\n", dOursWhole / dFfmpeg, 60.0 / 61.0);
    return 0;
}
