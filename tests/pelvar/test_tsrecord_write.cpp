// The TS recorder's write path when the disk refuses a write: the
// recorder's own writes into its recordings go through a wrapper (the test
// links with --wrap=write) that fails them as a full disk does on each file
// system (ENOSPC, EPERM from FUSE FAT, a short count) or as a failing disk
// does (EIO, a count of 0), and its free count of the record folder can be
// made to fail. The disk is a size-limited tmpfs on "/mnt" in a sandboxed
// host.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "baselib/globals.h"

#include "logcapture.h"
#include "recdisk.h"
#include "tsrecord.h"
#include "waitfor.h"

extern "C" ssize_t __real_write(int i_s32Fd, const void* i_pBuf, size_t i_uLen);

namespace {

// What the wrapper does to writes into a recording. SHORT_COUNT writes
// SHORT_BYTES of the first refused call and fails the calls after it with
// ENOSPC.
enum E_Kind { KIND_ERRNO, KIND_ZERO, KIND_SHORT };
const size_t SHORT_BYTES = 1000; // not a whole number of packets

std::atomic<bool> g_bArmed(false);
std::atomic<int> g_s32Kind(KIND_ERRNO);
std::atomic<int> g_s32Errno(0);
std::atomic<int> g_s32FailLeft(0); // calls still to refuse; -1 for every call
std::atomic<bool> g_bShortDone(false);
std::atomic<int> g_s32Refused(0);
// With the last call refused, another writer takes the disk's room up to
// this many bytes (0: none does).
std::atomic<UInt64> g_u64FillToLeave(0);
const UInt64 FILL_LEAVES = 100 * 1024;

bool IsRecording(int i_s32Fd)
{
    char szLink[64], szPath[PATH_MAX];
    snprintf(szLink, sizeof szLink, "/proc/self/fd/%d", i_s32Fd);
    ssize_t n = readlink(szLink, szPath, sizeof szPath - 1);
    if (n <= 0)
        return false;
    szPath[n] = '\0';
    return strncmp(szPath, REC_DIR, strlen(REC_DIR)) == 0;
}

void Arm(E_Kind i_eKind, int i_s32Errno, int i_s32Calls)
{
    g_s32Kind = i_eKind;
    g_s32Errno = i_s32Errno;
    g_s32FailLeft = i_s32Calls;
    g_bShortDone = false;
    g_s32Refused = 0;
    g_u64FillToLeave = 0;
    g_bArmed = true;
}

void Disarm()
{
    g_bArmed = false;
}

// Another writer's file takes all but i_u64Bytes of the disk's free room.
bool FillToLeave(UInt64 i_u64Bytes)
{
    UInt64 u64Free = CRecDisk::FreeBytes();
    return u64Free > i_u64Bytes && CRecDisk::MakeFile("/mnt/filler.more", u64Free - i_u64Bytes);
}

// While set, the free count of the record folder's file system cannot be
// read.
std::atomic<bool> g_bStatfsFails(false);

} // namespace

// The stand-in's statfs64 wrapper (kiv_board) hands the recorder's call on to
// the C library's as its real call, which resolves to this one: it fails for
// the record folder while g_bStatfsFails is set, and asks the C library
// otherwise.
extern "C" int statfs64(const char* i_pszPath, struct statfs64* o_pstFs) noexcept
{
    using FnStatfs64 = int (*)(const char*, struct statfs64*);
    static const FnStatfs64 s_pfnLibc = reinterpret_cast<FnStatfs64>(dlsym(RTLD_NEXT, "statfs64"));
    if (g_bStatfsFails.load() && strncmp(i_pszPath, REC_DIR, strlen(REC_DIR)) == 0) {
        errno = EIO;
        return -1;
    }
    return s_pfnLibc(i_pszPath, o_pstFs);
}

extern "C" ssize_t __wrap_write(int i_s32Fd, const void* i_pBuf, size_t i_uLen)
{
    if (!g_bArmed.load() || g_s32FailLeft.load() == 0 || !IsRecording(i_s32Fd))
        return __real_write(i_s32Fd, i_pBuf, i_uLen);
    if (g_s32FailLeft.load() > 0 && --g_s32FailLeft == 0 && g_u64FillToLeave.load() != 0)
        FillToLeave(g_u64FillToLeave.load());
    ++g_s32Refused;
    switch (g_s32Kind.load()) {
    case KIND_ZERO: return 0;
    case KIND_SHORT:
        if (!g_bShortDone.exchange(true))
            return __real_write(i_s32Fd, i_pBuf, std::min(i_uLen, SHORT_BYTES));
        errno = ENOSPC;
        return -1;
    default: errno = g_s32Errno.load(); return -1;
    }
}

namespace {

SInt32 Push(CTSRecord& io_objRec, const T_TestChunk& i_stChunk)
{
    std::string str = i_stChunk.Bytes();
    T_FrameInfo stInfo = i_stChunk.Info();
    return io_objRec.TsBufPush(str.data(), UInt32(str.size()), &stInfo);
}

// Pushes every chunk, pacing on the writer so that none is refused for
// want of a buffer, then waits until the writer has taken every full one.
void PushAll(CTSRecord& io_objRec, const std::vector<T_TestChunk>& i_vecChunks)
{
    for (const T_TestChunk& c : i_vecChunks) {
        CTSBuf* pPool = io_objRec.GetPool();
        if (pPool->GetCount(nullptr) >= 6) {
            ASSERT_TRUE(WaitFor([&] { return pPool->GetCount(nullptr) <= 2; }));
        }
        ASSERT_EQ(1, Push(io_objRec, c)) << c.u32Index;
    }
    // Written: every buffer but the one being filled is back in the free list.
    CTSBuf* pPool = io_objRec.GetPool();
    ASSERT_TRUE(WaitFor([&] { return pPool->GetFreeCount() + 1 == pPool->GetBufferCount(); }));
}

// Pushes the chunks from *io_puNext on, a few buffers a second, until
// i_fnDone holds (bounded); whether it did.
bool PushUntil(CTSRecord& io_objRec, const std::vector<T_TestChunk>& i_vecChunks, size_t* io_puNext,
               const std::function<bool()>& i_fnDone)
{
    return WaitFor([&] {
        for (size_t uEnd = std::min(*io_puNext + 50, i_vecChunks.size()); *io_puNext < uEnd; ++*io_puNext)
            Push(io_objRec, i_vecChunks[*io_puNext]);
        return i_fnDone();
    });
}

std::string AllText(const CLogCapture& i_objLog)
{
    std::string str;
    for (const auto& l : i_objLog.Lines())
        str += l.strText + "\n";
    return str;
}

std::vector<UInt32> Indices(const std::vector<T_TestChunk>& i_vec)
{
    std::vector<UInt32> vec;
    for (const T_TestChunk& c : i_vec)
        vec.push_back(c.u32Index);
    return vec;
}

struct T_Case {
    const char* pszWhat;
    E_Kind eKind;
    int s32Errno;
};
const T_Case CASES[] = {
    {"ENOSPC (exFAT, a kernel file system)", KIND_ERRNO, ENOSPC},
    {"EPERM (FUSE FAT)", KIND_ERRNO, EPERM},
    {"EIO", KIND_ERRNO, EIO},
    {"a count of 0", KIND_ZERO, 0},
    {"a short count, then ENOSPC", KIND_SHORT, 0},
};

class TSRecordWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("KIV_ETH_SELECT");
        InitEthSelect();
        ASSERT_TRUE(m_pDisk->Ok()) << "mount of a tmpfs on /mnt failed (run in a sandboxed host)";
        m_pRec->Start();
    }
    void TearDown() override
    {
        Disarm();
        g_bStatfsFails = false;
        m_objLog.SetWatcher(nullptr);
        m_pRec->StopRecord();
    }
    // A fresh recorder on a fresh disk for each case.
    void Fresh(const char* i_pszDiskSize = "64m")
    {
        Disarm();
        g_bStatfsFails = false;
        m_objLog.SetWatcher(nullptr);
        m_pRec.reset();
        m_pDisk.reset();
        m_pDisk.reset(new CRecDisk(i_pszDiskSize));
        ASSERT_TRUE(m_pDisk->Ok());
        m_pRec.reset(new CTSRecord);
        m_pRec->Start();
        m_objLog.Clear();
    }

    // A fresh disk of 128 MB with three older recordings of 20 MB (001 to
    // 003), a recording started on it and its first part written.
    void StartBesideThreeRecordings();

    std::unique_ptr<CRecDisk> m_pDisk{new CRecDisk("64m")};
    std::unique_ptr<CTSRecord> m_pRec{new CTSRecord};
    CLogCapture m_objLog;
};

// The disk is short of space and a write fails: the oldest recording goes
// before the one retry, and the file misses nothing.
TEST_F(TSRecordWrite, FailedWriteFreesTheOldestRecordingBeforeItsRetry)
{
    for (const T_Case& c : CASES) {
        SCOPED_TRACE(c.pszWhat);
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ASSERT_EQ(0, mkdir(REC_DIR, 0755));
        ASSERT_TRUE(CRecDisk::MakeFile(std::string(REC_DIR) + "001_1920x1080.mpg", 20 << 20));
        ASSERT_TRUE(m_pRec->StartRecord());
        std::vector<T_TestChunk> vecFirst = MakeStream(2, 3000, 100, 1920, 1080, 0);
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, vecFirst));
        // Someone else fills the disk up to 5 MB.
        ASSERT_TRUE(CRecDisk::LeaveFree(5 << 20));
        Arm(c.eKind, c.s32Errno, c.eKind == KIND_SHORT ? 2 : 1);
        std::vector<T_TestChunk> vecSecond = MakeStream(2, 3000, 100, 1920, 1080, 100000);
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, vecSecond));
        m_pRec->StopRecord();
        EXPECT_GE(g_s32Refused.load(), 1);
        Disarm();

        EXPECT_EQ(1u, m_objLog.Count(300, "data len<")) << AllText(m_objLog);
        EXPECT_TRUE(m_objLog.Contains("remove file </mnt/020000000001_REC/001_1920x1080.mpg>"));
        EXPECT_EQ(0u, m_objLog.Count("lost")) << AllText(m_objLog);
        ASSERT_EQ(std::vector<std::string>{"002_1920x1080.mpg"}, CRecDisk::List(REC_DIR));
        std::vector<UInt32> vecFile, vecWant = Indices(vecFirst), vecMore = Indices(vecSecond);
        vecWant.insert(vecWant.end(), vecMore.begin(), vecMore.end());
        EXPECT_TRUE(ParseChunks(CRecDisk::Read(std::string(REC_DIR) + "002_1920x1080.mpg"), &vecFile));
        EXPECT_TRUE(vecFile == vecWant) << vecFile.size() << " chunks in the file, " << vecWant.size() << " pushed";
    }
}

// Nothing to free (only the open recording): the failed write's tail is cut
// back to a whole packet, whole buffers are dropped with at most one line a
// second, and the buffers after the disk takes writes again are written.
TEST_F(TSRecordWrite, WithNothingToFreeWholeBuffersAreDroppedUntilTheDiskTakesWritesAgain)
{
    for (const T_Case& c : CASES) {
        SCOPED_TRACE(c.pszWhat);
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ASSERT_TRUE(m_pRec->StartRecord());
        std::vector<T_TestChunk> vecFirst = MakeStream(1, 3000, 100, 1920, 1080, 0);
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, vecFirst));

        auto tBegin = std::chrono::steady_clock::now();
        Arm(c.eKind, c.s32Errno, -1);
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, MakeStream(3, 3000, 100, 1920, 1080, 100000)));
        auto tEnd = std::chrono::steady_clock::now();
        EXPECT_GE(g_s32Refused.load(), 3);
        Disarm();
        std::vector<T_TestChunk> vecThird = MakeStream(2, 3000, 100, 1920, 1080, 200000);
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, vecThird));
        m_pRec->StopRecord();

        EXPECT_EQ(1u, m_objLog.Count(300, "data len<")) << AllText(m_objLog);
        EXPECT_EQ(1u, m_objLog.Count(300, "lost")) << AllText(m_objLog);
        EXPECT_EQ(0u, m_objLog.Count("remove file"));
        EXPECT_EQ(1u, m_objLog.Count("writing again")) << AllText(m_objLog);
        const long lSeconds = long(std::chrono::duration_cast<std::chrono::seconds>(tEnd - tBegin).count());
        EXPECT_LE(m_objLog.Count(300, "dropped"), size_t(lSeconds + 1));

        ASSERT_EQ(std::vector<std::string>{"001_1920x1080.mpg"}, CRecDisk::List(REC_DIR));
        const std::string strFile = CRecDisk::Read(std::string(REC_DIR) + "001_1920x1080.mpg");
        EXPECT_EQ(0u, strFile.size() % 188) << strFile.size();
        // From the start: the first part, whole chunks up to where the disk
        // refused the writes (then, once it took them again, the rest of a
        // buffer that held the second part's end).
        std::vector<UInt32> vecHead;
        ParseChunks(strFile, &vecHead);
        size_t uFirst = 0;
        while (uFirst < vecHead.size() && vecHead[uFirst] < 100000)
            ++uFirst;
        ASSERT_GT(uFirst, 100u);
        EXPECT_LT(uFirst, vecFirst.size());
        for (size_t i = 0; i < uFirst; ++i)
            ASSERT_EQ(vecFirst[i].u32Index, vecHead[i]) << i;
        // After the gap: the third part from its first key picture on, up to
        // the last chunk pushed, with nothing of the second after it.
        const std::string strKey = vecThird[1].Bytes();
        ASSERT_EQ(1, vecThird[1].s32Type);
        size_t uAt = strFile.find(strKey);
        ASSERT_NE(std::string::npos, uAt);
        EXPECT_EQ(0u, uAt % 188);
        std::vector<UInt32> vecTail;
        EXPECT_TRUE(ParseChunks(strFile.substr(uAt), &vecTail));
        std::vector<UInt32> vecWant = Indices(vecThird);
        vecWant.erase(vecWant.begin());
        EXPECT_TRUE(vecTail == vecWant) << vecTail.size() << " chunks after the gap, " << vecWant.size() << " pushed";
    }
}

// The freeing before the retry removes the oldest recording, but the retry
// fails too: buffers are dropped. An older recording is still there. When
// the disk then reads short of space (another writer took that room), the
// recorder frees it within its retry second and writing goes on. When it
// shows room while its writes answer that it is full, that one stays: the
// freeing did not let the writes through, so the answer was not for want of
// room (freeing on would empty the disk for nothing); the reason is said,
// and writing goes on once the disk takes writes again.
TEST_F(TSRecordWrite, WhenTheRetryAfterAFreeingFailsTooTheNextOlderRecordingGoesOnlyOnACountBelowTheLimit)
{
    struct T_Row {
        const T_Case& stCase;
        bool bRoomShown; // writes fail until the freeing, whatever the free count
    };
    std::vector<T_Row> vecRows;
    for (const T_Case& c : CASES)
        vecRows.push_back({c, false});
    vecRows.push_back({CASES[0], true});
    vecRows.push_back({CASES[1], true});
    for (const T_Row& r : vecRows) {
        const T_Case& c = r.stCase;
        SCOPED_TRACE(std::string(c.pszWhat) + (r.bRoomShown ? ", room shown" : ", room taken"));
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ASSERT_EQ(0, mkdir(REC_DIR, 0755));
        ASSERT_TRUE(CRecDisk::MakeFile(std::string(REC_DIR) + "001_1920x1080.mpg", 20 << 20));
        ASSERT_TRUE(CRecDisk::MakeFile(std::string(REC_DIR) + "002_1920x1080.mpg", 20 << 20));
        ASSERT_TRUE(m_pRec->StartRecord());
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, MakeStream(1, 3000, 100, 1920, 1080, 0)));
        ASSERT_TRUE(CRecDisk::LeaveFree(5 << 20));
        // The write, and the retry after the freeing (a short count needs
        // one call more), refused; the filler then leaves 100 KB. With the
        // room shown, every write is refused until the second freeing.
        if (r.bRoomShown) {
            Arm(c.eKind, c.s32Errno, -1);
        } else {
            Arm(c.eKind, c.s32Errno, c.eKind == KIND_SHORT ? 3 : 2);
            g_u64FillToLeave = FILL_LEAVES;
        }
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, MakeStream(1, 3000, 100, 1920, 1080, 100000)));
        if (!r.bRoomShown) {
            EXPECT_EQ(0, g_s32FailLeft.load());
        }
        EXPECT_EQ(1u, m_objLog.Count(300, "lost")) << AllText(m_objLog);
        EXPECT_TRUE(m_objLog.Contains("remove file </mnt/020000000001_REC/001_1920x1080.mpg>"));
        EXPECT_FALSE(m_objLog.Contains("remove file </mnt/020000000001_REC/002_1920x1080.mpg>"));

        // The stream goes on, a few buffers a second, until writing does;
        // with the room shown, the disk takes writes again once the
        // recorder has said why the second stays.
        const char* const pszSecondFreed = "remove file </mnt/020000000001_REC/002_1920x1080.mpg>";
        const std::vector<T_TestChunk> vecMore = MakeStream(40, 3000, 100, 1920, 1080, 200000);
        size_t uNext = 0;
        EXPECT_TRUE(PushUntil(*m_pRec, vecMore, &uNext, [&] {
            if (r.bRoomShown && m_objLog.Contains("older recordings kept"))
                Disarm();
            return m_objLog.Contains("writing again");
        }));
        EXPECT_EQ(!r.bRoomShown, m_objLog.Contains(pszSecondFreed)) << AllText(m_objLog);
        EXPECT_EQ(r.bRoomShown ? 1u : 0u,
                  m_objLog.Count(400, "older recordings kept: the write failed with " +
                                          std::string(c.eKind == KIND_SHORT ? strerror(ENOSPC) : strerror(c.s32Errno)) +
                                          " while the disk has room"))
            << AllText(m_objLog);
        std::vector<T_TestChunk> vecLast = MakeStream(1, 3000, 100, 1920, 1080, 400000);
        ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, vecLast));
        m_pRec->StopRecord();
        Disarm();

        EXPECT_EQ(1u, m_objLog.Count("writing again")) << AllText(m_objLog);
        std::vector<std::string> vecLeft{"003_1920x1080.mpg"};
        if (r.bRoomShown)
            vecLeft.insert(vecLeft.begin(), "002_1920x1080.mpg");
        ASSERT_EQ(vecLeft, CRecDisk::List(REC_DIR));
        const std::string strFile = CRecDisk::Read(std::string(REC_DIR) + "003_1920x1080.mpg");
        EXPECT_EQ(0u, strFile.size() % 188) << strFile.size();
        // The last part whole, from its key picture on.
        size_t uAt = strFile.find(vecLast[1].Bytes());
        ASSERT_NE(std::string::npos, uAt);
        std::vector<UInt32> vecTail, vecWant = Indices(vecLast);
        EXPECT_TRUE(ParseChunks(strFile.substr(uAt), &vecTail));
        vecWant.erase(vecWant.begin());
        EXPECT_TRUE(vecTail == vecWant) << vecTail.size() << " chunks after the gap, " << vecWant.size() << " pushed";
    }
}

// What each file system here answers when a write finds its disk full,
// found by filling each through its driver as the stand-in mounts it: every
// one first writes short, then fails each write with this (none answers
// with a count of 0). At that first failure the free count (the stand-in's
// count of the FAT for fusefat) read 0 MB on FAT16, FAT32, exFAT and NTFS
// alike, below the 10 MB limit, both when another writer had filled the
// disk (and synced) and when the recorder filled its last 12 MB itself: on
// these disks the count, read anew each second, is what frees, and a full
// disk's answer with a count that shows room (as a driver's lagging count
// would give) is the case the rows below make up.
const struct {
    const char* pszFs;
    int s32Errno;
} FULL_DISK_ANSWERS[] = {
    {"FAT16 and FAT32 through fusefat", EPERM}, {"exFAT through exfat-fuse", ENOSPC},
    {"NTFS through ntfs-3g", ENOSPC},           {"a kernel file system (tmpfs, ext2)", ENOSPC},
    {"a disk whose quota is used up", EDQUOT},
};

bool IsFullDiskAnswer(int i_s32Errno)
{
    return std::any_of(std::begin(FULL_DISK_ANSWERS), std::end(FULL_DISK_ANSWERS),
                       [&](const auto& a) { return a.s32Errno == i_s32Errno; });
}

enum E_Count { COUNT_ROOM, COUNT_LOW, COUNT_FAILS };
const char* const COUNT_TEXT[] = {"a count that shows room", "a count below 10 MB", "a count that cannot be read"};

void MakeRecordings(const std::vector<UInt32>& i_vecNumbers, UInt64 i_u64Bytes)
{
    for (UInt32 n : i_vecNumbers) {
        char szName[64];
        snprintf(szName, sizeof szName, "%s%03u_1920x1080.mpg", REC_DIR, n);
        ASSERT_TRUE(CRecDisk::MakeFile(szName, i_u64Bytes)) << szName;
    }
}

void TSRecordWrite::StartBesideThreeRecordings()
{
    ASSERT_NO_FATAL_FAILURE(Fresh("128m"));
    ASSERT_EQ(0, mkdir(REC_DIR, 0755));
    ASSERT_NO_FATAL_FAILURE(MakeRecordings({1, 2, 3}, 20 << 20));
    ASSERT_TRUE(m_pRec->StartRecord());
    ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, MakeStream(1, 3000, 100, 1920, 1080, 0)));
}

// What is left in the folder of the three older recordings and the new one
// (004) when i_vecRemoved went.
std::vector<std::string> LeftOfThree(const std::vector<UInt32>& i_vecRemoved)
{
    std::vector<std::string> vecLeft;
    for (UInt32 n = 1; n <= 3; ++n)
        if (std::find(i_vecRemoved.begin(), i_vecRemoved.end(), n) == i_vecRemoved.end())
            vecLeft.push_back("00" + std::to_string(n) + "_1920x1080.mpg");
    vecLeft.push_back("004_1920x1080.mpg");
    return vecLeft;
}

// The numbers of the recordings removed, from the log, in order.
std::vector<UInt32> Removed(const CLogCapture& i_objLog)
{
    std::vector<UInt32> vec;
    for (const auto& l : i_objLog.Lines()) {
        unsigned n;
        if (sscanf(l.strText.c_str(), "remove file </mnt/020000000001_REC/%u_", &n) == 1)
            vec.push_back(n);
    }
    return vec;
}

// Writes fail while three older recordings of 20 MB each are on the disk.
// Older recordings go only when the disk is short of space: by its free
// count, or by the write's own answer that it is full, the latter once a
// failure. Every other failure keeps them, and says why once; a removal
// that does not move the count (it cannot be read) ends its freeing. The
// writes fail until the recorder has dropped buffers for a second (its
// first line about them, on which the disk takes writes again), so each row
// shows the freeing at the first failure and the one look at the room while
// dropping; a count below 10 MB is 25 MB once the first recording is gone.
// At that look a full disk's answer no longer frees the second recording,
// whatever the count: the first freeing did not let the writes through, so
// the answer was not for want of room, and the reason is said instead.
// Files of 12 MB or more hold all that is written (the first part and what
// the pool of 7 MB holds when the disk takes writes again): no new file
// makes room of its own.
TEST_F(TSRecordWrite, OlderRecordingsGoOnlyWhenTheDiskIsShortOfSpace)
{
    struct T_Row {
        std::string strWhat;
        E_Kind eKind;
        int s32Errno;
        E_Count eCount;
        std::vector<UInt32> vecRemoved;
        bool bKept; // said why the older recordings stay
    };
    // The short count's error is that of the call after it.
    std::vector<T_Row> vecRows = {
        {"ENOSPC", KIND_ERRNO, ENOSPC, COUNT_LOW, {1}, true},
        {"ENOSPC", KIND_ERRNO, ENOSPC, COUNT_ROOM, {1}, true},
        {"EIO", KIND_ERRNO, EIO, COUNT_ROOM, {}, true},
        {"EIO", KIND_ERRNO, EIO, COUNT_LOW, {1}, true},
        {"EIO", KIND_ERRNO, EIO, COUNT_FAILS, {}, true},
        {"ENOSPC", KIND_ERRNO, ENOSPC, COUNT_FAILS, {1}, true},
        {"a count of 0", KIND_ZERO, 0, COUNT_ROOM, {}, true},
        {"a short count, then ENOSPC", KIND_SHORT, ENOSPC, COUNT_ROOM, {1}, true},
    };
    // Each file system's answer with room shown, once per answer.
    for (const auto& a : FULL_DISK_ANSWERS)
        if (std::none_of(vecRows.begin(), vecRows.end(), [&](const T_Row& r) {
                return r.eKind == KIND_ERRNO && r.s32Errno == a.s32Errno && r.eCount == COUNT_ROOM;
            }))
            vecRows.push_back(
                {std::string(a.pszFs) + ": " + strerror(a.s32Errno), KIND_ERRNO, a.s32Errno, COUNT_ROOM, {1}, true});
    for (const T_Row& r : vecRows) {
        SCOPED_TRACE(r.strWhat + " with " + COUNT_TEXT[r.eCount]);
        ASSERT_NO_FATAL_FAILURE(StartBesideThreeRecordings());
        if (r.eCount == COUNT_LOW) {
            ASSERT_TRUE(CRecDisk::LeaveFree(5 << 20));
        }
        g_bStatfsFails = r.eCount == COUNT_FAILS;
        // The line comes from the writer's thread, after that second's
        // look at the room: the writes the recorder makes after it go
        // through.
        m_objLog.SetWatcher([](const CLogCapture::Line& i_stLine) {
            if (i_stLine.s32Priority == 300 && i_stLine.strText.find("dropped") != std::string::npos)
                Disarm();
        });
        Arm(r.eKind, r.s32Errno, -1);

        const std::vector<T_TestChunk> vecMore = MakeStream(40, 3000, 100, 1920, 1080, 100000);
        size_t uNext = 0;
        EXPECT_TRUE(PushUntil(*m_pRec, vecMore, &uNext, [&] { return m_objLog.Contains("writing again"); }))
            << AllText(m_objLog);
        m_pRec->StopRecord();
        m_objLog.SetWatcher(nullptr);
        g_bStatfsFails = false;
        Disarm();

        EXPECT_EQ(r.vecRemoved, Removed(m_objLog)) << AllText(m_objLog);
        for (const auto& l : m_objLog.Lines()) {
            unsigned u32LimitMB;
            if (sscanf(l.strText.c_str(), "ts record one file size %uMB", &u32LimitMB) == 1) {
                EXPECT_GE(u32LimitMB, 12u);
            }
        }
        EXPECT_EQ(LeftOfThree(r.vecRemoved), CRecDisk::List(REC_DIR));
        EXPECT_EQ(r.bKept ? 1u : 0u, m_objLog.Count("older recordings kept: the write failed with "))
            << AllText(m_objLog);
        if (r.bKept) {
            const std::string strErr = r.eKind == KIND_ZERO ? "a count of 0" : strerror(r.s32Errno);
            // A full disk's answer after its freeing: the count then shows
            // room (25 MB in the rows below 10 MB at first).
            const bool bSpaceError = r.eKind == KIND_SHORT || IsFullDiskAnswer(r.s32Errno);
            EXPECT_TRUE(m_objLog.Contains(
                "older recordings kept: the write failed with " + strErr +
                (r.eCount == COUNT_FAILS ? " and the free space cannot be read" : " while the disk has room")))
                << AllText(m_objLog);
            EXPECT_EQ(bSpaceError ? 1u : 0u, m_objLog.Count(", and a freeing did not let the writes through"))
                << AllText(m_objLog);
        }
    }
}

// A write's own word that the disk is full, while the free count shows room
// or cannot be read, frees once a failure: a failure lasts from the first
// refused write until a write goes through again. Each failure here lasts
// a few of the recorder's looks at the room (its lines about dropped
// buffers, one a second, on the last of which the disk takes writes again):
// the first look frees the oldest recording, the later ones free nothing and
// say why once. A second failure after writing went on frees the next one
// and says why again. A failure of one write (the retry after the reopen
// goes through) ends as well: each of two says why the recordings stay.
TEST_F(TSRecordWrite, AFullDisksAnswerFreesOnceAFailureWhileTheCountShowsRoomOrCannotBeRead)
{
    const int LOOKS_FIRST = 3, LOOKS_SECOND = 2;
    struct T_Row {
        std::string strWhat;
        int s32Errno;
        E_Count eCount;
        bool bLong;                            // the failure lasts several looks; else one write
        std::vector<UInt32> vecFirst, vecBoth; // removed after the first failure, after both
    };
    std::vector<T_Row> vecRows;
    for (const auto& a : FULL_DISK_ANSWERS)
        for (E_Count eCount : {COUNT_ROOM, COUNT_FAILS})
            if (std::none_of(vecRows.begin(), vecRows.end(),
                             [&](const T_Row& r) { return r.s32Errno == a.s32Errno && r.eCount == eCount; }))
                vecRows.push_back(
                    {std::string(a.pszFs) + ": " + strerror(a.s32Errno), a.s32Errno, eCount, true, {1}, {1, 2}});
    vecRows.push_back({"EIO, one write a failure", EIO, COUNT_ROOM, false, {}, {}});

    std::atomic<int> s32DropLines(0), s32DisarmAt(0);
    for (const T_Row& r : vecRows) {
        SCOPED_TRACE(r.strWhat + " with " + COUNT_TEXT[r.eCount]);
        ASSERT_NO_FATAL_FAILURE(StartBesideThreeRecordings());
        g_bStatfsFails = r.eCount == COUNT_FAILS;
        s32DropLines = 0;
        m_objLog.SetWatcher([&](const CLogCapture::Line& i_stLine) {
            if (i_stLine.s32Priority == 300 && i_stLine.strText.find("dropped") != std::string::npos &&
                ++s32DropLines == s32DisarmAt.load())
                Disarm();
        });
        const std::vector<T_TestChunk> vecMore = MakeStream(60, 3000, 100, 1920, 1080, 100000);
        size_t uNext = 0;
        for (int s32Failure = 1; s32Failure <= 2; ++s32Failure) {
            SCOPED_TRACE(s32Failure == 1 ? "first failure" : "second failure");
            if (r.bLong) {
                s32DisarmAt = s32DropLines.load() + (s32Failure == 1 ? LOOKS_FIRST : LOOKS_SECOND);
                Arm(KIND_ERRNO, r.s32Errno, -1);
                EXPECT_TRUE(PushUntil(*m_pRec, vecMore, &uNext, [&] {
                    return m_objLog.Count("writing again") == size_t(s32Failure);
                })) << AllText(m_objLog);
                EXPECT_EQ(s32DisarmAt.load(), s32DropLines.load()) << AllText(m_objLog);
            } else {
                Arm(KIND_ERRNO, r.s32Errno, 1);
                ASSERT_NO_FATAL_FAILURE(
                    PushAll(*m_pRec, MakeStream(1, 300, 100, 1920, 1080, 300000 + 1000 * UInt32(s32Failure))));
                EXPECT_EQ(1, g_s32Refused.load());
                EXPECT_EQ(0u, m_objLog.Count("lost")) << AllText(m_objLog);
            }
            Disarm();
            EXPECT_EQ(s32Failure == 1 ? r.vecFirst : r.vecBoth, Removed(m_objLog)) << AllText(m_objLog);
            EXPECT_EQ(size_t(s32Failure), m_objLog.Count(400, "older recordings kept: the write failed with " +
                                                                  std::string(strerror(r.s32Errno))))
                << AllText(m_objLog);
        }
        m_pRec->StopRecord();
        m_objLog.SetWatcher(nullptr);
        g_bStatfsFails = false;

        EXPECT_EQ(LeftOfThree(r.vecBoth), CRecDisk::List(REC_DIR));
        if (r.bLong) {
            EXPECT_EQ(2u, m_objLog.Count(", and a freeing did not let the writes through")) << AllText(m_objLog);
        }
        // A count that cannot be read is said so by each freeing, never
        // taken for none.
        if (r.eCount == COUNT_FAILS) {
            EXPECT_EQ(2u, m_objLog.Count("free space begin,udisk space unknown")) << AllText(m_objLog);
            EXPECT_EQ(2u, m_objLog.Count("free space end,udisk space unknown")) << AllText(m_objLog);
        }
        EXPECT_EQ(0u, m_objLog.Count(" 0MB")) << AllText(m_objLog);
    }
}

// A free count that cannot be read is no want of space where a recording
// starts or a file past its size limit makes way for the next: nothing is
// removed (the start is refused, the next file opens).
TEST_F(TSRecordWrite, ACountThatCannotBeReadFreesNothingAtAStartOrANewFile)
{
    // At the start.
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_EQ(0, mkdir(REC_DIR, 0755));
    ASSERT_NO_FATAL_FAILURE(MakeRecordings({1, 2, 3}, 1 << 20));
    g_bStatfsFails = true;
    EXPECT_FALSE(m_pRec->StartRecord());
    g_bStatfsFails = false;
    EXPECT_EQ(std::vector<UInt32>{}, Removed(m_objLog)) << AllText(m_objLog);
    EXPECT_EQ(1u, m_objLog.Count(300, "u-disk free space unknown")) << AllText(m_objLog);
    EXPECT_EQ(3u, CRecDisk::List(REC_DIR).size());

    // At a new file: 12 MB free at the start make files of 4 MB; two groups
    // of pictures of 5 MB each fill two files and leave less than a file,
    // and the next key picture starts the third file while the count
    // fails.
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_EQ(0, mkdir(REC_DIR, 0755));
    ASSERT_NO_FATAL_FAILURE(MakeRecordings({1, 2, 3}, 1 << 20));
    ASSERT_TRUE(CRecDisk::LeaveFree(12 << 20));
    ASSERT_TRUE(m_pRec->StartRecord());
    ASSERT_TRUE(m_objLog.Contains("ts record one file size 4MB")) << AllText(m_objLog);
    ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, MakeStream(2, 7000, 100, 1920, 1080, 0)));
    ASSERT_LT(CRecDisk::FreeBytes(), UInt64(4 << 20));
    g_bStatfsFails = true;
    ASSERT_NO_FATAL_FAILURE(PushAll(*m_pRec, MakeStream(1, 300, 100, 1920, 1080, 100000)));
    m_pRec->StopRecord();
    g_bStatfsFails = false;
    EXPECT_EQ(std::vector<UInt32>{}, Removed(m_objLog)) << AllText(m_objLog);
    EXPECT_EQ((std::vector<std::string>{"001_1920x1080.mpg", "002_1920x1080.mpg", "003_1920x1080.mpg",
                                        "004_1920x1080.mpg", "005_1920x1080.mpg", "006_1920x1080.mpg"}),
              CRecDisk::List(REC_DIR));
}

// A start's freeing runs (9 MB free, 4 MB to take) and the count can no
// longer be read once the first recording is gone: the freeing ends there,
// and its end and the refusal say the count is unknown, never 0 MB.
TEST_F(TSRecordWrite, AStartWhoseFreeingLosesTheCountSaysItIsUnknown)
{
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_EQ(0, mkdir(REC_DIR, 0755));
    ASSERT_NO_FATAL_FAILURE(MakeRecordings({1, 2, 3}, 4 << 20));
    ASSERT_TRUE(CRecDisk::LeaveFree(9 << 20));
    m_objLog.SetWatcher([](const CLogCapture::Line& i_stLine) {
        if (i_stLine.strText.find("remove file") == 0)
            g_bStatfsFails = true;
    });
    EXPECT_FALSE(m_pRec->StartRecord());
    m_objLog.SetWatcher(nullptr);
    g_bStatfsFails = false;
    EXPECT_EQ(std::vector<UInt32>{1}, Removed(m_objLog)) << AllText(m_objLog);
    EXPECT_TRUE(m_objLog.Contains("free space begin,udisk space 9MB")) << AllText(m_objLog);
    EXPECT_TRUE(m_objLog.Contains("free space end,udisk space unknown")) << AllText(m_objLog);
    EXPECT_EQ(1u, m_objLog.Count(300, "u-disk free space unknown after freeing")) << AllText(m_objLog);
    EXPECT_EQ(0u, m_objLog.Count(" 0MB")) << AllText(m_objLog);
}

} // namespace
