#include "tsrecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"

namespace {

// Below this much free space (MB) a start first deletes old recordings; a
// freeing stops once this much more is free.
const UInt32 MIN_FREE_MB = 10;
const UInt64 MIN_FREE_BYTES = UInt64(MIN_FREE_MB) << 20;
const UInt32 MAX_FILE_MB = 400;
// From this much free space at start on, files get the largest size.
const UInt32 FULL_SIZE_FREE_MB = 1203;
const UInt32 MAX_REMOVE_PER_FREEING = 100;
// While the disk stays full: at most one line a second about the buffers
// dropped, and a write tried at least once a second.
const SInt64 DROP_LOG_MS = 1000;
const UInt32 TS_PACKET_BYTES = 188;
const UInt32 WRITER_POLL_MS = 10;
const UInt32 WRITER_IDLE_MS = 200;
const UInt32 WRITER_PAUSE_EVERY = 1000; // buffers between two short pauses of the writer
// Every record folder is on the disk mounted here.
const char* const MOUNT_POINT = "/mnt/";
const char* const MOUNT_POINT_PARENT = "/mnt/..";
// Whoever takes the disk reads the recordings: these modes whatever the
// program's umask.
const mode_t FOLDER_MODE = 0755;
const mode_t FILE_MODE = 0644;

// A write's own word that the disk is full: ENOSPC or EDQUOT, and EPERM,
// which FUSE FAT answers on a full disk (the exFAT and NTFS FUSE drivers
// answer ENOSPC). Any other error, and a count of 0, says nothing about
// room: freeing would not mend it.
bool IsSpaceError(int i_s32Err)
{
    return i_s32Err == ENOSPC || i_s32Err == EDQUOT || i_s32Err == EPERM;
}

// Free bytes of i_pszPath's file system, reserved blocks included; FALSE
// (errno set, *o_pu64Bytes untouched) when statfs64 fails.
Bool StatFreeBytes(const char* i_pszPath, UInt64* o_pu64Bytes)
{
    struct statfs64 stFs;
    if (statfs64(i_pszPath, &stFs) != 0)
        return FALSE;
    *o_pu64Bytes = UInt64(stFs.f_bfree) * UInt64(stFs.f_bsize);
    return TRUE;
}

// "12MB", or "unknown" for a count that could not be read.
std::string MBText(Bool i_bKnown, UInt64 i_u64Bytes)
{
    return i_bKnown ? std::to_string(i_u64Bytes >> 20) + "MB" : std::string("unknown");
}

} // namespace

Bool CTSRecord::IsDiskMounted()
{
    // A bare mount point is a folder of its parent's file system (on the
    // board the root's); a mount there has a device of its own. The parent
    // rather than "/": a mount point that is a link into another file
    // system is bare all the same.
    struct stat stPoint, stParent;
    if (stat(MOUNT_POINT, &stPoint) != 0 || stat(MOUNT_POINT_PARENT, &stParent) != 0)
        return FALSE;
    return stPoint.st_dev != stParent.st_dev ? TRUE : FALSE;
}

CTSRecord::CTSRecord()
    : m_u16Width(0), m_u16Height(0), m_u8Recording(0), m_b16GetFileDir(0), m_u64LowSeq(0), m_u64HighSeq(0),
      m_b16FileSeq(0), m_s32Fd(-1), m_u32FileLimit(0), m_u32FileBytes(0), m_pTSBuf(nullptr),
      m_s32LastType(TSBUF_TYPE_NONE), m_u64OpenSeq(0), m_u64ClosedSeq(0), m_bDropping(FALSE), m_bReopened(FALSE),
      m_s64LastTryMs(0), m_s64LastFreeMs(0), m_bKeptSaid(FALSE), m_bFreedInFailure(FALSE), m_s64LastDropLogMs(0),
      m_u32DroppedBufs(0), m_u64DroppedBytes(0), m_bNoDiskSaid(FALSE), m_bModeSaid(FALSE)
{
    memset(m_szRecDir, 0, sizeof m_szRecDir);
    memset(m_szFilePath, 0, sizeof m_szFilePath);
}

CTSRecord::~CTSRecord()
{
    StopAndJoin();
    if (m_s32Fd >= 0)
        close(m_s32Fd);
    delete m_pTSBuf.load();
}

Bool CTSRecord::StartRecord()
{
    CMutexGuard objGuard(&m_objWriteMutex);
    CTSBuf* pBuf = m_pTSBuf.load();
    if (pBuf == nullptr) {
        pBuf = new CTSBuf(BUF_SIZE, BUF_COUNT, BUF_MAX);
        m_pTSBuf.store(pBuf);
    }
    // Full buffers left over from a recording whose last writes failed.
    T_TSBufBlock* pBlock = nullptr;
    while (pBuf->GetCount(nullptr) > 0) {
        pBuf->PopFull(&pBlock);
        pBuf->PushFree(pBlock);
    }

    // A disk pulled since the caller looked: nothing goes onto the bare
    // mount point.
    if (!IsDiskMounted()) {
        LOG_ERROR("record start: no disk mounted on %s", MOUNT_POINT);
        return FALSE;
    }
    m_bNoDiskSaid = FALSE;
    m_bModeSaid = FALSE;
    GetRecFileDir();
    if (!CreateRecFileDir() || !GetRecSeq())
        return FALSE;
    m_u64ClosedSeq = 0;
    m_bDropping = FALSE;
    m_bKeptSaid = FALSE;
    m_bFreedInFailure = FALSE;

    // A free count that cannot be read is no reason to free: the start is
    // refused with the recordings kept.
    UInt64 u64Free = 0;
    if (!ReadFreeBytes(&u64Free)) {
        int s32Err = errno;
        LOG_ERROR("u-disk free space unknown, statfs64 errno<%d> info<%s>, no recording", s32Err, strerror(s32Err));
        return FALSE;
    }
    UInt32 u32Free = UInt32(u64Free >> 20);
    if (u32Free < MIN_FREE_MB) {
        // Recordings go only when what a freeing may remove makes the room:
        // removing them for a start that is refused anyway (and again at
        // every retry) would empty the disk for nothing.
        std::vector<T_Freeable> vecFiles;
        if (!ListFreeable(&vecFiles))
            return FALSE;
        UInt64 u64Freeable = 0;
        for (const T_Freeable& stFile : vecFiles)
            u64Freeable += stFile.u64Bytes;
        if (u64Free + u64Freeable < MIN_FREE_BYTES) {
            LOG_ERROR("u-disk free space %uMB, no space: removing the older recordings that may go (%u, %lluMB) would "
                      "not make %uMB free, all kept",
                      u32Free, UInt32(vecFiles.size()), (unsigned long long)(u64Freeable >> 20), MIN_FREE_MB);
            return FALSE;
        }
        FreeDiskSpace();
        if (!ReadFreeBytes(&u64Free)) {
            int s32Err = errno;
            LOG_ERROR("u-disk free space unknown after freeing, statfs64 errno<%d> info<%s>, no space", s32Err,
                      strerror(s32Err));
            return FALSE;
        }
        u32Free = UInt32(u64Free >> 20);
        if (u32Free < MIN_FREE_MB) {
            LOG_ERROR("u-disk free space %uMB, no space", u32Free);
            return FALSE;
        }
    }
    UInt32 u32LimitMB = u32Free < FULL_SIZE_FREE_MB ? u32Free / 3 : MAX_FILE_MB;
    LOG_INFO("ts record one file size %uMB", u32LimitMB);

    m_u8Recording.store(1);
    m_u32FileLimit = u32LimitMB << 20;
    // Last: from here on the sender's chunks are taken.
    pBuf->SetState(1);
    m_objStartCond.Signal();
    return TRUE;
}

Bool CTSRecord::StopRecord()
{
    // First refuse chunks (this waits for a push under way), then end the
    // writer's cycles and write what was pushed before the stop.
    CTSBuf* pBuf = m_pTSBuf.load();
    if (pBuf != nullptr)
        pBuf->SetState(0);
    m_u8Recording.store(0);

    CMutexGuard objGuard(&m_objWriteMutex);
    if (pBuf != nullptr)
        FlushPool(pBuf);
    // A pulled disk may refuse both: said, never taken as written. The file
    // is closed either way, so the disk can be unmounted.
    if (m_s32Fd >= 0 && fsync(m_s32Fd) != 0) {
        int s32Err = errno;
        LOG_ERROR("fsync <%s> errno<%d><%s>", m_szFilePath, s32Err, strerror(s32Err));
    }
    CloseFile();
    m_u32FileBytes = 0;
    return TRUE;
}

SInt32 CTSRecord::TsBufPush(const char* i_pData, UInt32 i_u32Len, const T_FrameInfo* i_pInfo)
{
    CTSBuf* pBuf = m_pTSBuf.load();
    if (pBuf == nullptr) {
        LOG_ERROR("TsBufPush m_pTSBuf IS NULL");
        return 0;
    }
    if (m_u8Recording.load() != 1) {
        LOG_ERROR("TsBufPush err, record not start");
        return 0;
    }
    if (i_pInfo == nullptr) {
        LOG_ERROR("TsBufPush m_bIsInit=%d, u32BufLen=%d", pBuf->GetState(), i_u32Len);
        return 0;
    }
    return pBuf->Push(i_pData, i_u32Len, SInt32(i_pInfo->u32FrameType), i_pInfo->u16Width, i_pInfo->u16Height);
}

void CTSRecord::Entry()
{
    UInt32 u32Count = 1;
    while (!IsStopRequested()) {
        CTSBuf* pBuf = m_pTSBuf.load();
        if (m_u8Recording.load() != 1 || pBuf == nullptr) {
            // Idle: look again within 200 ms, at once when a start comes;
            // a stop request is seen within 10 ms.
            CMutexGuard objGuard(&m_objWriteMutex);
            for (UInt32 u32Ms = 0; u32Ms < WRITER_IDLE_MS && m_u8Recording.load() != 1 && !IsStopRequested();
                 u32Ms += WRITER_POLL_MS)
                m_objStartCond.TimedWait(&m_objWriteMutex, WRITER_POLL_MS);
            continue;
        }
        // Wakes as soon as a buffer is full, at the latest after 10 ms.
        if (!pBuf->WaitFull(WRITER_POLL_MS))
            continue;
        {
            CMutexGuard objGuard(&m_objWriteMutex);
            // A stop in between has written the queue itself.
            if (m_u8Recording.load() != 1 || !WriteOneFull(pBuf))
                continue;
        }
        if (++u32Count % WRITER_PAUSE_EVERY == 0)
            SleepMs(WRITER_POLL_MS);
    }
}

Bool CTSRecord::WriteOneFull(CTSBuf* i_pBuf)
{
    T_TSBufBlock* pBlock = nullptr;
    i_pBuf->PopFull(&pBlock);
    if (pBlock == nullptr)
        return FALSE;
    // Whatever the write's result, the buffer goes back.
    WriteBufToFile(pBlock);
    i_pBuf->PushFree(pBlock);
    return TRUE;
}

void CTSRecord::FlushPool(CTSBuf* i_pBuf)
{
    i_pBuf->SwitchBuffer();
    while (WriteOneFull(i_pBuf)) {
    }
}

void CTSRecord::CloseFile()
{
    if (m_s32Fd >= 0 && close(m_s32Fd) != 0) {
        // The descriptor is gone all the same; what the driver did not take
        // is lost.
        int s32Err = errno;
        LOG_ERROR("close <%s> errno<%d><%s>", m_szFilePath, s32Err, strerror(s32Err));
    }
    m_s32Fd = -1;
    m_bReopened = FALSE;
    m_u32FileBytes = 0;
    if (m_u64OpenSeq != 0)
        m_u64ClosedSeq = m_u64OpenSeq;
    m_u64OpenSeq = 0;
}

Bool CTSRecord::GetRecFileDir()
{
    E_REC_DIR_SOURCE eSource = GetRecFileDirOf(g_szEthSelect, m_szRecDir, sizeof m_szRecDir);
    if (eSource == REC_DIR_FROM_MAC) {
        LOG_INFO("Rec File Dir:%s", m_szRecDir);
    } else {
        if (eSource == REC_DIR_NO_MAC)
            LOG_ERROR("###Fail to ioctl to get mac stLocalIPAddr");
        LOG_INFO("Default Rec File Dir:%s", m_szRecDir);
    }
    m_b16GetFileDir = 1;
    return TRUE;
}

Bool CTSRecord::CreateRecFileDir()
{
    if (!m_b16GetFileDir) {
        LOG_ERROR("CreateRecFileDir ERR");
        return FALSE;
    }
    if (access(m_szRecDir, F_OK) == 0) {
        LOG_INFO("dir <%s> exist", m_szRecDir);
        return TRUE;
    }
    if (mkdir(m_szRecDir, FOLDER_MODE) == 0) {
        LOG_INFO("create dir <%s> succ", m_szRecDir);
        CheckModeSet(chmod(m_szRecDir, FOLDER_MODE), m_szRecDir);
        return TRUE;
    }
    int s32Err = errno;
    LOG_ERROR("mkdir <%s> errno<%d><%s>", m_szRecDir, s32Err, strerror(s32Err));
    return FALSE;
}

Bool CTSRecord::GetRecSeq()
{
    if (!m_b16GetFileDir) {
        LOG_ERROR("GetRecSeq err m_b16GetFileDir false");
        return FALSE;
    }
    UInt64 u64Low = 0, u64High = 0;
    SInt32 s32Count = ForEachRecFile(m_szRecDir, [&](const T_RecFileName& i_stName, const char*) {
        if (u64Low == 0 && u64High == 0) {
            u64Low = u64High = i_stName.u64Seq;
        } else {
            u64Low = std::min(u64Low, i_stName.u64Seq);
            u64High = std::max(u64High, i_stName.u64Seq);
        }
    });
    if (s32Count < 0) {
        LOG_ERROR("opendir <%s> err", m_szRecDir);
        return FALSE;
    }
    m_u64LowSeq = u64Low;
    m_u64HighSeq = u64High;
    m_b16FileSeq = 1;
    LOG_INFO("max seq <%llu> min seq <%llu>", (unsigned long long)u64High, (unsigned long long)u64Low);
    return TRUE;
}

Bool CTSRecord::GetTsFileName(char* o_pszBuf, UInt32 i_u32Len)
{
    if (m_u16Width == 0 || m_u16Height == 0) {
        LOG_ERROR("GetTsFileName err w<%d> h<%d>", m_u16Width, m_u16Height);
        return FALSE;
    }
    if (!m_b16FileSeq || !m_b16GetFileDir) {
        LOG_ERROR("GetTsFileName err m_b16FileSeq<%d> m_b16GetFileDir<%d>", m_b16FileSeq, m_b16GetFileDir);
        return FALSE;
    }
    ++m_u64HighSeq;
    return FormatRecFileName(o_pszBuf, i_u32Len, m_szRecDir, m_u64HighSeq, m_u16Width, m_u16Height);
}

UInt32 CTSRecord::GetFreeSpace(const char* i_pszPath)
{
    UInt64 u64Free = 0;
    if (!StatFreeBytes(i_pszPath != nullptr ? i_pszPath : m_szRecDir, &u64Free)) {
        int s32Err = errno;
        LOG_ERROR("statfs64 errno<%d> info<%s>", s32Err, strerror(s32Err));
        return 0;
    }
    return UInt32(u64Free >> 20);
}

Bool CTSRecord::ListFreeable(std::vector<T_Freeable>* o_pvecFiles)
{
    o_pvecFiles->clear();
    SInt32 s32Count = ForEachRecFile(m_szRecDir, [&](const T_RecFileName& i_stName, const char* i_pszEntry) {
        if (MayBeFreed(i_stName.u64Seq))
            o_pvecFiles->push_back({i_stName.u64Seq, i_pszEntry, 0});
    });
    if (s32Count < 0) {
        LOG_ERROR("opendir <%s> err", m_szRecDir);
        return FALSE;
    }
    std::sort(o_pvecFiles->begin(), o_pvecFiles->end(), [](const T_Freeable& i_stA, const T_Freeable& i_stB) {
        return i_stA.u64Seq < i_stB.u64Seq || (i_stA.u64Seq == i_stB.u64Seq && i_stA.strName < i_stB.strName);
    });
    // The newest recording goes only when it is the only one; at most 100
    // in one freeing.
    size_t uKeep = 0;
    while (uKeep < o_pvecFiles->size() && uKeep < MAX_REMOVE_PER_FREEING &&
           (uKeep == 0 || (*o_pvecFiles)[uKeep].u64Seq < m_u64HighSeq))
        ++uKeep;
    o_pvecFiles->resize(uKeep);
    for (T_Freeable& stFile : *o_pvecFiles) {
        // What a removal gives back is what the file holds on the disk; a
        // driver that counts no blocks has its size taken.
        struct stat stInfo;
        const std::string strPath = std::string(m_szRecDir) + stFile.strName;
        if (stat(strPath.c_str(), &stInfo) == 0)
            stFile.u64Bytes = stInfo.st_blocks > 0 ? UInt64(stInfo.st_blocks) * 512 : UInt64(stInfo.st_size);
    }
    return TRUE;
}

Bool CTSRecord::FreeDiskSpace()
{
    if (!m_b16FileSeq || !m_b16GetFileDir) {
        LOG_ERROR("FreeDiskSpace err m_b16FileSeq<%d> m_b16GetFileDir<%d>", m_b16FileSeq, m_b16GetFileDir);
        return FALSE;
    }
    // A count that cannot be read is said as such, never taken for 0.
    UInt64 u64Begin = 0;
    const Bool bBegin = ReadFreeBytes(&u64Begin);
    LOG_INFO("free space begin,udisk space %s", MBText(bBegin, u64Begin).c_str());

    // The recordings that may go, oldest first; numbers without a file are
    // simply not there.
    std::vector<T_Freeable> vecFiles;
    if (!ListFreeable(&vecFiles))
        return FALSE;
    if (vecFiles.empty()) {
        LOG_ERROR("FreeDiskSpace, GetRecFileName err");
        return FALSE;
    }

    UInt64 u64Now = u64Begin;
    Bool bNow = bBegin;
    UInt32 u32Removed = 0;
    for (const T_Freeable& stFile : vecFiles) {
        // A freeing ends once 10 MB more are free.
        if (u32Removed > 0 && u64Now - u64Begin >= MIN_FREE_BYTES)
            break;
        std::string strPath = std::string(m_szRecDir) + stFile.strName;
        LOG_INFO("remove file <%s> ", strPath.c_str());
        if (remove(strPath.c_str()) != 0) {
            int s32Err = errno;
            LOG_ERROR("remove <%s> errno<%d> info<%s>", strPath.c_str(), s32Err, strerror(s32Err));
        }
        ++u32Removed;
        m_u64LowSeq = stFile.u64Seq + 1;
        // A removal that is not seen to move the count (a failed removal, a
        // stale count, one that cannot be read before or after, another
        // writer taking the room) ends the freeing: further removals would
        // go unseen just as well, and the write that follows shows whether
        // there is room.
        const UInt64 u64Before = u64Now;
        const Bool bBefore = bNow;
        bNow = ReadFreeBytes(&u64Now);
        if (!bNow || !bBefore || u64Now <= u64Before) {
            LOG_INFO("free space %s, freeing ends after <%s>", bNow && bBefore ? "did not grow" : "unknown",
                     stFile.strName.c_str());
            break;
        }
    }
    LOG_INFO("free space end,udisk space %s", MBText(bNow, u64Now).c_str());

    const UInt32 u32Begin = UInt32(u64Begin >> 20), u32Now = UInt32(u64Now >> 20);
    if (bBegin && bNow && u32Now > u32Begin) {
        UInt32 u32LimitMB = u32Now <= MAX_FILE_MB ? u32Now / 2 : MAX_FILE_MB;
        LOG_INFO("ts record one file size %uMB", u32LimitMB);
        m_u32FileLimit = u32LimitMB << 20;
    }
    return u32Removed > 0 ? TRUE : FALSE;
}

SInt32 CTSRecord::WriteBufToFile(T_TSBufBlock* i_pBlock)
{
    const UInt16 u16Width = i_pBlock->u16Width, u16Height = i_pBlock->u16Height;
    if (m_u16Width == 0 || m_u16Height == 0) {
        if (u16Width == 0 || u16Height == 0) {
            LOG_ERROR("width and height is 0");
            return -1;
        }
        m_u16Width = u16Width;
        m_u16Height = u16Height;
    }
    // A new picture size starts a new file at once.
    if (u16Width != 0 && u16Height != 0 && (u16Width != m_u16Width || u16Height != m_u16Height)) {
        CloseFile();
        m_u16Width = u16Width;
        m_u16Height = u16Height;
    }
    // Past the size limit, the next buffer that starts a key picture starts
    // a new file.
    if (m_s32Fd >= 0 && m_u32FileBytes >= m_u32FileLimit && i_pBlock->s32FirstType == TSBUF_TYPE_KEY &&
        m_s32LastType != TSBUF_TYPE_KEY) {
        CloseFile();
        // No freeing on a count that cannot be read.
        UInt64 u64Free = 0;
        if (ReadFreeBytes(&u64Free) && UInt32(u64Free >> 20) < (m_u32FileLimit >> 20)) {
            LOG_INFO("one file size %uMB, u-disk free space %uMB", m_u32FileLimit >> 20, UInt32(u64Free >> 20));
            FreeDiskSpace();
        }
    }
    if (m_s32Fd < 0) {
        // The disk went during the recording: its buffers are not written
        // onto the bare mount point (once said, until a file opens).
        if (!IsDiskMounted()) {
            if (!m_bNoDiskSaid)
                LOG_ERROR("no disk mounted on %s, buffers not written", MOUNT_POINT);
            m_bNoDiskSaid = TRUE;
            return -1;
        }
        if (!GetTsFileName(m_szFilePath, sizeof m_szFilePath)) {
            LOG_ERROR("WriteBufToFile, GetTsFileName err");
            return -1;
        }
        m_s32Fd = open(m_szFilePath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, FILE_MODE);
        if (m_s32Fd < 0) {
            int s32Err = errno;
            LOG_ERROR("open <%s> errno<%d><%s>", m_szFilePath, s32Err, strerror(s32Err));
            return -1;
        }
        CheckModeSet(fchmod(m_s32Fd, FILE_MODE), m_szFilePath);
        m_bNoDiskSaid = FALSE;
        m_u64OpenSeq = m_u64HighSeq;
        m_u32FileBytes = 0;
    }
    if (i_pBlock->u32Used == 0) {
        LOG_ERROR("current data len %d", 0);
        return -1;
    }

    const UInt32 u32Len = i_pBlock->u32Used;
    // While writes fail, whole buffers are dropped; a buffer is written
    // again as soon as the disk has room for it, and once a second in any
    // case (a file system whose free count cannot be trusted must not stop
    // the recording for good). That once-a-second write, on its own clock
    // whatever was tried in between, fails as the first did: the room is
    // looked at again (another writer may have taken the room a freeing
    // made, or one older recording become free to go since, the file
    // before the open one once a new file began).
    Bool bLook = TRUE; // a failure of this write looks at the room
    SInt64 s64Now = 0;
    if (m_bDropping) {
        s64Now = GetMonotonicMs();
        bLook = s64Now - m_s64LastFreeMs >= DROP_LOG_MS ? TRUE : FALSE;
        UInt64 u64Free = 0;
        if (!bLook && s64Now - m_s64LastTryMs < DROP_LOG_MS && (!ReadFreeBytes(&u64Free) || u64Free < u32Len)) {
            DropBuffer(u32Len, s64Now);
            return -1;
        }
        if (bLook)
            m_s64LastFreeMs = s64Now;
        m_s64LastTryMs = s64Now;
    }

    int s32Err = 0;
    UInt32 u32Done = WriteSome(i_pBlock->pData, u32Len, &s32Err);
    if (u32Done < u32Len) {
        // Room is made only when the disk is short of it, by its count or
        // by the write's own answer (that once a failure); a failure of any
        // other kind (EIO from a failing stick, a count of 0) keeps the
        // older recordings, since removing them would not mend it. Then the
        // rest is tried once more.
        if (!m_bDropping)
            LOG_ERROR("file <%s> data len<%d> write len<%d>", m_szFilePath, u32Len, u32Done);
        if (bLook && IsShortOfSpace(s32Err) && (!m_bDropping || HasOlderRecording()) && FreeDiskSpace())
            m_bFreedInFailure = TRUE;
        ReopenFile();
        u32Done += WriteSome(i_pBlock->pData + u32Done, u32Len - u32Done, &s32Err);
    }
    if (u32Done < u32Len) {
        ReopenFile();
        // The file keeps whole packets only: the tail of the failed write
        // goes, and so does the rest of the buffer.
        u32Done -= std::min(u32Done, CutToWholePacket());
        if (!m_bDropping) {
            LOG_ERROR("file <%s> lost %u bytes: %s", m_szFilePath, u32Len - u32Done,
                      s32Err != 0 ? strerror(s32Err) : "nothing written");
            m_bDropping = TRUE;
            m_s64LastTryMs = m_s64LastFreeMs = m_s64LastDropLogMs = GetMonotonicMs();
            m_u32DroppedBufs = 0;
            m_u64DroppedBytes = 0;
        } else {
            DropBuffer(u32Len - u32Done, s64Now);
        }
    } else {
        if (m_bDropping)
            LOG_INFO("file <%s> writing again, %u buffers (%llu bytes) dropped while the disk was full", m_szFilePath,
                     m_u32DroppedBufs, (unsigned long long)m_u64DroppedBytes);
        // The failure is over, be it the retry after a reopen that went
        // through: the next one frees and says why anew.
        m_bDropping = FALSE;
        m_bKeptSaid = FALSE;
        m_bFreedInFailure = FALSE;
    }
    m_s32LastType = i_pBlock->s32LastType;
    m_u32FileBytes += u32Done;
    return u32Done > 0 ? SInt32(u32Done) : -1;
}

UInt32 CTSRecord::WriteSome(const char* i_pData, UInt32 i_u32Len, int* o_ps32Err)
{
    if (m_bReopened)
        RewriteTail();
    UInt32 u32Done = 0;
    while (u32Done < i_u32Len) {
        ssize_t s32N = write(m_s32Fd, i_pData + u32Done, i_u32Len - u32Done);
        if (s32N > 0) {
            u32Done += UInt32(s32N);
            continue;
        }
        if (s32N < 0 && errno == EINTR)
            continue;
        *o_ps32Err = s32N < 0 ? errno : 0;
        break;
    }
    return u32Done;
}

void CTSRecord::ReopenFile()
{
    // FUSE FAT keeps refusing writes on a descriptor that once hit a full
    // disk, even after room was made: go on through a fresh descriptor of
    // the same file, at the same place.
    const off_t s64At = lseek(m_s32Fd, 0, SEEK_CUR);
    const int s32Fd = s64At < 0 ? -1 : open(m_szFilePath, O_RDWR | O_CLOEXEC);
    if (s32Fd < 0 || lseek(s32Fd, s64At, SEEK_SET) != s64At) {
        int s32Err = errno;
        LOG_ERROR("reopen <%s> errno<%d><%s>", m_szFilePath, s32Err, strerror(s32Err));
        if (s32Fd >= 0)
            close(s32Fd);
        return;
    }
    close(m_s32Fd);
    m_s32Fd = s32Fd;
    m_bReopened = TRUE;
}

void CTSRecord::RewriteTail()
{
    // FUSE FAT loses a file's chain when a new descriptor's first write
    // starts exactly at its end and that end is a cluster boundary (as a
    // write cut short by a full disk leaves it): the new cluster follows
    // the first one and everything after it reads as other data. A first
    // write inside the last cluster keeps the chain whole.
    m_bReopened = FALSE;
    const off_t s64At = lseek(m_s32Fd, 0, SEEK_CUR);
    const off_t s64Len = std::min<off_t>(s64At, TS_PACKET_BYTES);
    char acTail[TS_PACKET_BYTES];
    if (s64Len <= 0 || pread(m_s32Fd, acTail, size_t(s64Len), s64At - s64Len) != s64Len)
        return;
    if (pwrite(m_s32Fd, acTail, size_t(s64Len), s64At - s64Len) != s64Len) {
        int s32Err = errno;
        LOG_ERROR("file <%s> rewrite at %lld errno<%d><%s>", m_szFilePath, (long long)(s64At - s64Len), s32Err,
                  strerror(s32Err));
    }
}

UInt32 CTSRecord::CutToWholePacket()
{
    off_t s64End = lseek(m_s32Fd, 0, SEEK_CUR);
    if (s64End < 0)
        return 0;
    const off_t s64Whole = s64End - s64End % TS_PACKET_BYTES;
    struct stat stInfo;
    // A driver may have stored more than its failed write reported.
    if ((fstat(m_s32Fd, &stInfo) == 0 && stInfo.st_size != s64Whole) || s64Whole != s64End) {
        if (ftruncate(m_s32Fd, s64Whole) != 0) {
            int s32Err = errno;
            LOG_ERROR("file <%s> truncate to %lld errno<%d><%s>", m_szFilePath, (long long)s64Whole, s32Err,
                      strerror(s32Err));
        }
        lseek(m_s32Fd, s64Whole, SEEK_SET);
    }
    return UInt32(s64End - s64Whole);
}

Bool CTSRecord::HasOlderRecording()
{
    Bool bAny = FALSE;
    ForEachRecFile(m_szRecDir, [&](const T_RecFileName& i_stName, const char*) {
        if (MayBeFreed(i_stName.u64Seq))
            bAny = TRUE;
    });
    return bAny;
}

Bool CTSRecord::ReadFreeBytes(UInt64* o_pu64Bytes)
{
    return StatFreeBytes(m_szRecDir, o_pu64Bytes);
}

Bool CTSRecord::IsShortOfSpace(int i_s32Err)
{
    UInt64 u64Free = 0;
    const Bool bCounted = ReadFreeBytes(&u64Free);
    // A count below the limit, read anew at each look, is want of room.
    if (bCounted && u64Free < MIN_FREE_BYTES)
        return TRUE;
    // A write's own word that the disk is full is believed once a failure
    // (a count may lag the driver's state); a freeing that did not let the
    // writes through shows it was not for want of room, and freeing on
    // would empty the disk for nothing.
    const Bool bSpaceError = IsSpaceError(i_s32Err) ? TRUE : FALSE;
    if (bSpaceError && !m_bFreedInFailure)
        return TRUE;
    if (!m_bKeptSaid && HasOlderRecording()) {
        const char* pszErr = i_s32Err != 0 ? strerror(i_s32Err) : "a count of 0";
        const char* pszWhy = bSpaceError ? ", and a freeing did not let the writes through" : "";
        if (bCounted)
            LOG_WARN("older recordings kept: the write failed with %s while the disk has room (%lluMB free)%s", pszErr,
                     (unsigned long long)(u64Free >> 20), pszWhy);
        else
            LOG_WARN("older recordings kept: the write failed with %s and the free space cannot be read%s", pszErr,
                     pszWhy);
        m_bKeptSaid = TRUE;
    }
    return FALSE;
}

void CTSRecord::CheckModeSet(int i_s32Result, const char* i_pszPath)
{
    // A disk that keeps no modes does not stop the recording: FAT answers
    // EPERM (the kernel's driver) or ENOSYS (the FUSE one); the exFAT and
    // NTFS FUSE drivers take the call and show every file as 0777. Said
    // once a recording.
    if (i_s32Result == 0 || m_bModeSaid)
        return;
    int s32Err = errno;
    LOG_WARN("mode of <%s> not set, errno<%d><%s>: the disk keeps no modes", i_pszPath, s32Err, strerror(s32Err));
    m_bModeSaid = TRUE;
}

void CTSRecord::DropBuffer(UInt32 i_u32Bytes, SInt64 i_s64Now)
{
    ++m_u32DroppedBufs;
    m_u64DroppedBytes += i_u32Bytes;
    if (i_s64Now - m_s64LastDropLogMs >= DROP_LOG_MS) {
        LOG_ERROR("file <%s> disk full, %u buffers (%llu bytes) dropped", m_szFilePath, m_u32DroppedBufs,
                  (unsigned long long)m_u64DroppedBytes);
        m_s64LastDropLogMs = i_s64Now;
    }
}
