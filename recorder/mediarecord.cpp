/*
 * Takes stream datagrams from a loopback UDP socket and appends their payloads to numbered files,
 * moving to a new file when a timer expires or the picture size changes. The input task drains the
 * socket into the handlers; the writer task takes packets from a queue, one a turn. Posted events
 * drive both, and a roll-over is the timeout event, whether the timer, a new size or a full disk
 * posted it. In the writer the run mutex guards file and timer, the object mutex the queue and
 * flags; the run mutex is taken first. The chain is built from the file end and stopped from the
 * socket end.
 */
#include "mediarecord.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/timeouttask.h"
#include "baselib/udpsocket.h"

#include "streamdatahdl.h"

namespace {
const UInt32 kLoopback = 0x7F000001;
const UInt64 kDefaultRecTimeS = 300;
// The file system mounted here is asked for its free space after a failed write, to tell a full
// disk from another error.
const char* const kMountPoint = "/mnt/";
// Names tried at most for one new file when the next numbers already exist.
const UInt32 kMaxNameTries = 1000;
// Whoever takes the disk reads the recordings: these modes whatever the
// program's umask.
const mode_t kFolderMode = 0755;
// Given to open and again to fchmod, because open's mode is cut by the umask: under umask 077 the
// file starts as 0600 and fchmod brings it to 0644.
const mode_t kFileMode = 0644;
// A failed chmod logged since the recorder's start.
std::atomic<bool> s_bModeSaid(false);

// i_s32Result of a chmod of i_pszPath (0 or -1 with errno). A disk that
// keeps no modes does not stop the recording: FAT answers EPERM (the
// kernel's driver) or ENOSYS (the FUSE one); the exFAT and NTFS FUSE
// drivers take the call and show every file as 0777. Said once a start.
void CheckModeSet(int i_s32Result, const char* i_pszPath)
{
    // The flag is exchanged only when the call failed, so a success does not use up the single
    // message.
    if (i_s32Result == 0 || s_bModeSaid.exchange(true))
        return;
    int s32Err = errno;
    LOG_WARN("mode of <%s> not set, errno<%d><%s>: the disk keeps no modes", i_pszPath, s32Err, strerror(s32Err));
}
} // namespace

// ---------------------------------------------------------------- CTsFile

CTsFile::CTsFile(const char* i_pszPath)
    : m_strPath(i_pszPath != nullptr ? i_pszPath : ""), m_s32Fd(-1), m_pu8Buf(new UInt8[BUF_SIZE]), m_u32Buffered(0),
      m_u64Written(0)
{
    std::memset(m_pu8Buf, 0, BUF_SIZE);
}

// Closes the descriptor but does not write out buffered bytes. An owner that wants them on the
// disk calls Close before deleting, as the writer does.
CTsFile::~CTsFile()
{
    if (m_s32Fd >= 0)
        close(m_s32Fd);
    delete[] m_pu8Buf;
}

SInt32 CTsFile::Open()
{
    // Created exclusively: a file of this name (another recording, or one
    // put on the disk) is never written over.
    m_s32Fd = open(m_strPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (m_s32Fd < 0) {
        // Logging may change errno, and OpenNewFile reads it after this returns to recognise
        // EEXIST, so it is saved here and put back.
        int s32Errno = errno;
        LOG_ERROR("######Failed to open ts file <%s>, errorinfo<%s>", m_strPath.c_str(), strerror(s32Errno));
        errno = s32Errno;
        return MEDIA_REC_ERR_FAILED;
    }
    CheckModeSet(fchmod(m_s32Fd, kFileMode), m_strPath.c_str());
    LOG_INFO("Succeed to open <%s>.", m_strPath.c_str());
    return MEDIA_REC_OK;
}

// Loops because write may take fewer bytes than asked. A negative length counts as 0 and succeeds
// without writing. After an error *o_pu32Done tells how much reached the file, so that Write can
// keep just the rest; the null-data and no-file returns leave it untouched.
SInt32 CTsFile::WriteData(const void* i_pData, SInt32 i_s32Len, UInt32* o_pu32Done)
{
    if (i_pData == nullptr)
        return MEDIA_REC_ERR_NULL;
    if (m_s32Fd < 0)
        return MEDIA_REC_ERR_WRITE;
    const UInt8* pu8Data = static_cast<const UInt8*>(i_pData);
    UInt32 u32Done = 0;
    const UInt32 u32Len = i_s32Len > 0 ? static_cast<UInt32>(i_s32Len) : 0;
    while (u32Done < u32Len) {
        ssize_t s32Put = write(m_s32Fd, pu8Data + u32Done, u32Len - u32Done);
        // Interrupted by a signal before a byte was written: the same range is tried again.
        if (s32Put < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as a failure too; otherwise the loop could spin without progress.
        if (s32Put <= 0) {
            LOG_ERROR("######write error filename= %s, nwritten= %d, errinfo = %d", m_strPath.c_str(),
                      static_cast<int>(s32Put), errno);
            if (o_pu32Done != nullptr)
                *o_pu32Done = u32Done;
            // The part that got through is counted as well, which keeps GetFileSize(nullptr) in
            // step with the file.
            m_u64Written += u32Done;
            return MEDIA_REC_ERR_WRITE;
        }
        u32Done += static_cast<UInt32>(s32Put);
    }
    if (o_pu32Done != nullptr)
        *o_pu32Done = u32Len;
    m_u64Written += u32Len;
    return MEDIA_REC_OK;
}

// Collects payloads and writes the buffer out when the next one would not fit. With payloads of
// 1316 bytes, 796 of them fill 1047536 bytes; the 797th would make 1048852, more than 1048576, so
// the buffer is written and synced first and that payload starts the next fill. If the write-out
// fails, the new payload is not taken in.
SInt32 CTsFile::Write(const T_MediaPacket* i_pPacket)
{
    if (i_pPacket == nullptr)
        return MEDIA_REC_ERR_NULL;
    const UInt32 u32Len = i_pPacket->u32PayloadLen;
    // Added in 64 bits so that a huge payload length cannot wrap the sum. A sum of exactly
    // BUF_SIZE still fits and stays buffered.
    if (static_cast<UInt64>(m_u32Buffered) + u32Len > BUF_SIZE && m_u32Buffered != 0) {
        UInt32 u32Done = 0;
        SInt32 s32Err = WriteData(m_pu8Buf, static_cast<SInt32>(m_u32Buffered), &u32Done);
        if (s32Err != MEDIA_REC_OK) {
            // What reached the file leaves the buffer: no byte is written twice.
            std::memmove(m_pu8Buf, m_pu8Buf + u32Done, m_u32Buffered - u32Done);
            m_u32Buffered -= u32Done;
            return s32Err;
        }
        fsync(m_s32Fd);
        m_u32Buffered = 0;
    }
    // Here the buffer is either empty or has room for the payload, so the copy stays inside it.
    if (u32Len < BUF_SIZE) {
        std::memcpy(m_pu8Buf + m_u32Buffered, i_pPacket->pu8Payload, u32Len);
        m_u32Buffered += u32Len;
        return MEDIA_REC_OK;
    }
    // A payload of BUF_SIZE or more bypasses the buffer. Anything buffered before it was written
    // out above, so the byte order in the file is kept.
    SInt32 s32Err = WriteData(i_pPacket->pu8Payload, static_cast<SInt32>(u32Len), nullptr);
    if (s32Err != MEDIA_REC_OK)
        return s32Err;
    fsync(m_s32Fd);
    return MEDIA_REC_OK;
}

// Writes the rest of the buffer, syncs and closes. A second call returns at once because the
// descriptor is then -1. The buffer counts as empty afterwards even if the last write failed.
void CTsFile::Close()
{
    if (m_s32Fd < 0)
        return;
    if (m_u32Buffered != 0)
        (void)WriteData(m_pu8Buf, static_cast<SInt32>(m_u32Buffered), nullptr);
    m_u32Buffered = 0;
    fsync(m_s32Fd);
    close(m_s32Fd);
    m_s32Fd = -1;
    LOG_INFO("<%s> close", m_strPath.c_str());
}

UInt64 CTsFile::GetFileSize(const char* i_pszPath)
{
    if (i_pszPath != nullptr) {
        struct stat st;
        if (stat(i_pszPath, &st) != 0) {
            LOG_ERROR("GetFileSize err, errno<%d> info<%s>", errno, strerror(errno));
            return 0;
        }
        return static_cast<UInt64>(st.st_size);
    }
    if (m_s32Fd < 0) {
        LOG_ERROR("GetFileSize err, no file open");
        return 0;
    }
    // Bytes still in the buffer are not part of this count; they are added when they are written
    // out.
    return m_u64Written;
}

// ----------------------------------------------------------- CMediaWriter

CMediaWriter::CMediaWriter(UInt64 i_u64NextSeq, const char* i_pszDir)
    : m_u64NextSeq(i_u64NextSeq), m_pFile(nullptr), m_b16Started(0), m_b16Open(0), m_pTimeout(nullptr), m_b16KeySeen(0),
      m_strDir(i_pszDir != nullptr ? i_pszDir : ""), m_b16DataSeen(0), m_u32Lost(0), m_b16DiskFull(0), m_u16Width(0),
      m_u16Height(0), m_s64RollOverMs(0), m_u64Accepted(0), m_u32Rolls(0), m_bStopped(FALSE)
{
    SetThreadPoolID(1);
}

CMediaWriter::~CMediaWriter()
{
    // Stop has normally done this already.
    if (m_pFile != nullptr) {
        m_pFile->Close();
        delete m_pFile;
    }
    delete m_pTimeout;
    FreeQueue();
}

UInt64 CMediaWriter::RecTimeSeconds(const char* i_pszText)
{
    // A leading digit is required because strtoull would also take spaces and a sign, and "-5"
    // would come back as a huge number. So "600" gives 600, while "10m", "0" and "2000000000" give
    // the default.
    if (i_pszText == nullptr || *i_pszText < '0' || *i_pszText > '9')
        return kDefaultRecTimeS;
    // strtoull sets errno on overflow but does not clear it on success, so an old value must not
    // be left here.
    errno = 0;
    char* pszEnd = nullptr;
    unsigned long long u64 = strtoull(i_pszText, &pszEnd, 10);
    // Bounded so that the period in ms fits a signed 64-bit count.
    if (errno != 0 || *pszEnd != '\0' || u64 == 0 || u64 > 1000000000ULL)
        return kDefaultRecTimeS;
    return u64;
}

// Turns the seconds into the timer's period, for example "600" into 600000 ms. When the parameters
// cannot be read there is no timer; Run checks for that, and roll-overs posted by a size change
// still work.
SInt32 CMediaWriter::Start()
{
    CMutexGuard objGuard(&m_objMutex);
    static const stParamKey s_stKey = {"CHANNEL_1", "rec_time"};
    char szRecTime[sizeof g_szRecTime];
    if (!ReloadParams(&s_stKey, 1, [&] { CopyParam(g_szRecTime, szRecTime); }))
        return MEDIA_REC_ERR_FAILED;
    m_s64RollOverMs = static_cast<SInt64>(RecTimeSeconds(szRecTime) * 1000);
    m_pTimeout = new (std::nothrow) CTimeoutTask(this, m_s64RollOverMs, TASK_EVENT_TIMEOUT);
    if (m_pTimeout == nullptr)
        return MEDIA_REC_ERR_FAILED;
    m_pTimeout->RefreshTimeout();
    PostEvents(TASK_EVENT_START);
    LOG_INFO("Media Writer Start.");
    return MEDIA_REC_OK;
}

SInt32 CMediaWriter::InputData(T_MediaPacket* i_pPacket)
{
    if (i_pPacket == nullptr)
        return MEDIA_REC_ERR_FAILED;
    CMutexGuard objGuard(&m_objMutex);
    // Before the first file opens, packets are let in, because the size in the first video packet
    // is what asks for that file. Once a file has been opened, a closed state means that the last
    // roll-over found no next file, and packets are refused until a later one does.
    if (m_b16Started && !m_b16Open)
        return MEDIA_REC_ERR_FAILED;
    // The test is "more than", so the queue can grow to 2049 packets before one is refused.
    if (m_lstQueue.size() > MAX_QUEUED) {
        if (++m_u32Lost >= LOST_REPORT) {
            LOG_WARN("Another <%u> Packet lost", m_u32Lost);
            m_u32Lost = 0;
        }
        return MEDIA_REC_ERR_FAILED;
    }
    m_b16DataSeen = 1;
    // The stored size starts at 0 x 0, so the first video packet with a real size, say 1920 x
    // 1080, comes through here and causes the first file. Audio packets are left out: their size
    // fields must not look like a change of picture.
    if ((i_pPacket->u16Width != m_u16Width || i_pPacket->u16Height != m_u16Height) &&
        i_pPacket->s32FrameType != MEDIA_FRAME_AUDIO) {
        m_u16Width = i_pPacket->u16Width;
        m_u16Height = i_pPacket->u16Height;
        PostEvents(TASK_EVENT_TIMEOUT);
        // Packets of the old size are dropped so that they do not end up in the new file. The
        // packet that brought the new size is queued only after this and survives.
        FreeQueue();
        LOG_INFO("New Resolution:width<%u>, Height<%u>", m_u16Width, m_u16Height);
    }
    m_lstQueue.push_back(i_pPacket);
    ++m_u64Accepted;
    PostEvents(TASK_EVENT_UPDATE);
    return MEDIA_REC_OK;
}

SInt64 CMediaWriter::Run()
{
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    CMutexGuard objRun(&m_objRunMutex);
    // After Stop a roll-over still pending must not open a file again.
    if (m_bStopped)
        return 0;
    // Handled before the update event: when a size change posts both, the new file is open before
    // its first packet is written.
    if (u32Events & TASK_EVENT_TIMEOUT) {
        RollFile();
        // Refreshed after each roll-over, also one caused by a size change, so that the next
        // period counts from the newest file.
        if (m_pTimeout != nullptr)
            m_pTimeout->RefreshTimeout();
    }
    if ((u32Events & TASK_EVENT_UPDATE) && !m_b16DiskFull.load())
        WriteOne();
    return 0;
}

// Closes the current file, then opens the next if a packet has ever been accepted and the disk is
// not full. Runs with the run mutex held by Run, which is why the file pointer is used without the
// object mutex.
void CMediaWriter::RollFile()
{
    // The open flag stays set while one file follows the next, so packets
    // arriving meanwhile are queued rather than refused; it is cleared
    // only when no next file opens.
    Bool bDataSeen;
    {
        CMutexGuard objGuard(&m_objMutex);
        bDataSeen = m_b16DataSeen;
    }
    if (m_pFile != nullptr) {
        m_pFile->Close();
        delete m_pFile;
        m_pFile = nullptr;
    }
    ++m_u32Rolls;
    // Preset to a failure so that the case where no open is tried also clears the open flag below.
    SInt32 s32Err = MEDIA_REC_ERR_FAILED;
    if (bDataSeen && !m_b16DiskFull.load()) {
        s32Err = OpenNewFile();
        if (s32Err != MEDIA_REC_OK)
            LOG_ERROR("Fail to Open fail<%s>.", m_strFileName.c_str());
    }
    if (s32Err != MEDIA_REC_OK) {
        CMutexGuard objGuard(&m_objMutex);
        m_b16Open = 0;
    }
}

Bool CMediaWriter::GetTsFileName()
{
    char szName[256];
    if (!FormatRecFileName(szName, sizeof szName, m_strDir.c_str(), m_u64NextSeq, m_u16Width, m_u16Height))
        return FALSE;
    m_strFileName = szName;
    // The number moves on as soon as a name is built, not when its file opens; that makes the next
    // try in OpenNewFile use a different name.
    ++m_u64NextSeq;
    return TRUE;
}

// Tries successive numbers until a file can be created. With 7 as the next number and the names
// for 7 and 8 taken, the third try opens number 9 and leaves 10 as the next.
SInt32 CMediaWriter::OpenNewFile()
{
    UInt16 u16Width, u16Height;
    {
        CMutexGuard objGuard(&m_objMutex);
        u16Width = m_u16Width;
        u16Height = m_u16Height;
    }
    for (UInt32 u32Try = 0; u32Try < kMaxNameTries; ++u32Try) {
        // Without a picture size the name stays as it was.
        if ((u16Width != 0 || u16Height != 0) && !GetTsFileName())
            return MEDIA_REC_ERR_FAILED;
        // No picture size has been seen yet and no earlier name exists, so there is nothing to
        // open.
        if (m_strFileName.empty())
            return MEDIA_REC_ERR_FAILED;
        CTsFile* pFile = new (std::nothrow) CTsFile(m_strFileName.c_str());
        if (pFile == nullptr)
            return MEDIA_REC_ERR_FAILED;
        SInt32 s32Err = pFile->Open();
        if (s32Err == MEDIA_REC_OK) {
            CMutexGuard objGuard(&m_objMutex);
            m_pFile = pFile;
            m_b16Started = 1;
            m_b16Open = 1;
            return MEDIA_REC_OK;
        }
        // Read before the delete, since the destructor's work could change errno.
        Bool bExists = errno == EEXIST;
        delete pFile;
        // A file of this number exists: the next number is tried.
        if (!bExists || (u16Width == 0 && u16Height == 0))
            return s32Err;
    }
    return MEDIA_REC_ERR_FAILED;
}

// Drops packets up to the first key picture and leaves that one at the front for WriteOne: from
// audio, other video, key, only the key stays. This happens once per writer, not once per file;
// later files begin with whatever is next in the queue.
Bool CMediaWriter::WaitKeyFrame()
{
    if (m_b16KeySeen)
        return TRUE;
    CMutexGuard objGuard(&m_objMutex);
    // Without an open file the queue is left alone, so a key picture that arrives before the first
    // file opens is kept.
    if (!m_b16Open)
        return FALSE;
    while (!m_lstQueue.empty()) {
        T_MediaPacket* pFront = m_lstQueue.front();
        if (pFront->s32FrameType == MEDIA_FRAME_KEY) {
            m_b16KeySeen = 1;
            return TRUE;
        }
        m_lstQueue.pop_front();
        FreeMediaPacket(pFront);
    }
    return FALSE;
}

// Writes a single packet and posts the update event again while more are queued, so that a
// roll-over, a kill or Stop gets its turn in between.
void CMediaWriter::WriteOne()
{
    if (!WaitKeyFrame())
        return;
    T_MediaPacket* pPacket;
    {
        CMutexGuard objGuard(&m_objMutex);
        // Checked again because the mutex was free since WaitKeyFrame, and a size change in
        // InputData may have emptied the queue.
        if (!m_b16Open || m_lstQueue.empty())
            return;
        pPacket = m_lstQueue.front();
        m_lstQueue.pop_front();
    }
    // Written without the object mutex, so a slow write or fsync does not hold up InputData. The
    // run mutex, held by Run, keeps the file in place.
    if (m_pFile != nullptr && m_pFile->Write(pPacket) != MEDIA_REC_OK) {
        struct statfs stFs;
        // With 300 free blocks of 4096 bytes, 1228800 bytes are left, below the 2097152 limit, and
        // the disk counts as full. With 600 blocks it does not: only this packet is given up and
        // recording goes on.
        if (statfs(kMountPoint, &stFs) == 0 &&
            static_cast<UInt64>(stFs.f_bavail) * static_cast<UInt64>(stFs.f_bsize) < DISK_FULL_BYTES) {
            LOG_WARN("The Buffer in Disk is Full.");
            FreeMediaPacket(pPacket);
            // Set before the event is posted, so the roll-over it causes closes the file and opens
            // no other. Nothing clears the flag again.
            m_b16DiskFull.store(1);
            PostEvents(TASK_EVENT_TIMEOUT);
            return;
        }
    }
    FreeMediaPacket(pPacket);
    CMutexGuard objGuard(&m_objMutex);
    if (!m_lstQueue.empty())
        PostEvents(TASK_EVENT_UPDATE);
}

// The caller holds the object mutex, except in the destructor.
void CMediaWriter::FreeQueue()
{
    for (T_MediaPacket* pPacket : m_lstQueue)
        FreeMediaPacket(pPacket);
    m_lstQueue.clear();
}

// Taking the run mutex waits for a Run in progress. After that the stopped flag makes later turns
// return early, so file and timer can be taken down here, on the caller's thread.
void CMediaWriter::Stop()
{
    CMutexGuard objRun(&m_objRunMutex);
    m_bStopped = TRUE;
    {
        CMutexGuard objGuard(&m_objMutex);
        m_b16Open = 0;
        m_b16Started = 0;
    }
    if (m_pFile != nullptr) {
        m_pFile->Close();
        delete m_pFile;
        m_pFile = nullptr;
    }
    delete m_pTimeout;
    m_pTimeout = nullptr;
    {
        CMutexGuard objGuard(&m_objMutex);
        FreeQueue();
    }
    LOG_INFO("Stop to Write File:<%s>", m_strFileName.c_str());
}

// OpenNewFile changes the name under the run mutex, so this takes the same one and may wait for a
// write to finish.
std::string CMediaWriter::GetFileName()
{
    CMutexGuard objRun(&m_objRunMutex);
    return m_strFileName;
}

T_MediaPacket* CMediaWriter::TakeQueued()
{
    CMutexGuard objGuard(&m_objMutex);
    if (m_lstQueue.empty())
        return nullptr;
    T_MediaPacket* pPacket = m_lstQueue.front();
    m_lstQueue.pop_front();
    return pPacket;
}

UInt32 CMediaWriter::GetQueuedCount()
{
    CMutexGuard objGuard(&m_objMutex);
    return static_cast<UInt32>(m_lstQueue.size());
}

// ----------------------------------------------------------- CMediaStream

CMediaStream::CMediaStream()
    : m_pSocket(nullptr), m_u32Addr(0), m_u16Port(0), m_b16Open(0), m_pHandler(nullptr), m_s32Value(0)
{
    std::memset(m_au8RecvBuf, 0, sizeof m_au8RecvBuf);
}

CMediaStream::~CMediaStream()
{
    delete m_pSocket;
}

// The settings are stored in a block of their own so that the mutex is released before OpenSocket
// takes it. i_s32Value is passed unchanged to the handler with each datagram.
SInt32 CMediaStream::Init(CStreamDataHdl* i_pHandler, UInt16 i_u16Port, SInt32 i_s32Value)
{
    {
        CMutexGuard objGuard(&m_objMutex);
        m_pHandler = i_pHandler;
        m_u32Addr = kLoopback;
        m_u16Port = i_u16Port;
        m_s32Value = i_s32Value;
    }
    SInt32 s32Ret = OpenSocket();
    LOG_INFO("CMediaStream::Init get <%d>.", s32Ret);
    return s32Ret;
}

SInt32 CMediaStream::OpenSocket()
{
    CMutexGuard objGuard(&m_objMutex);
    if (m_pSocket == nullptr)
        m_pSocket = new CUDPSocket(this, CSocket::kNonBlocking);
    // A socket that already has a descriptor is not opened a second time, so a repeated call goes
    // straight on to the options and the bind.
    if (m_pSocket->GetFileDesc() < 0 && m_pSocket->Open() != OS_NoErr) {
        LOG_ERROR("CMediaStream open udp socket errno:%d, err info:%s\n", errno, strerror(errno));
        return MEDIA_REC_ERR_FAILED;
    }
    m_pSocket->ReuseAddr();
    // A receiving socket: its receive buffer is the one that holds a burst.
    m_pSocket->SetSocketBufSize(RECV_BUF_SIZE);
    (void)m_pSocket->SetSocketRcvBufSize(RECV_BUF_SIZE);
    OS_Error err = m_pSocket->Bind(m_u32Addr, m_u16Port);
    if (err != OS_NoErr) {
        LOG_ERROR("CMediaStream bind udp socket errno:%d, err info:%s\n", err, strerror(err));
        return MEDIA_REC_ERR_FAILED;
    }
    m_b16Open.store(1);
    m_pSocket->RequestEvent(EV_RE);
    return MEDIA_REC_OK;
}

SInt64 CMediaStream::Run()
{
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    CMutexGuard objGuard(&m_objMutex);
    if ((u32Events & TASK_EVENT_READ) && m_b16Open.load() && m_pSocket != nullptr) {
        // Reads until RecvFrom reports an error, which on a non-blocking socket includes "nothing
        // left", and only then asks for the next read event.
        for (;;) {
            UInt32 u32Addr = 0, u32Len = 0;
            UInt16 u16Port = 0;
            if (m_pSocket->RecvFrom(&u32Addr, &u16Port, m_au8RecvBuf, sizeof m_au8RecvBuf, &u32Len) != OS_NoErr)
                break;
            if (u32Len == 0) {
                LOG_ERROR("recv end?");
                break;
            }
            // Called with the mutex held, so CloseSocket, and with it Stop, waits for the handler
            // to return. The buffer is overwritten by the next datagram; a handler that keeps the
            // bytes must copy them.
            if (m_pHandler != nullptr)
                m_pHandler->InputData(m_au8RecvBuf, u32Len, m_s32Value);
        }
        m_pSocket->RequestEvent(EV_RE);
    }
    return 0;
}

void CMediaStream::CloseSocket()
{
    CMutexGuard objGuard(&m_objMutex);
    if (m_pSocket != nullptr) {
        // Off the event thread's watch (waiting for a dispatch in progress)
        // before the socket object is taken apart.
        m_pSocket->Cleanup();
        delete m_pSocket;
        m_pSocket = nullptr;
        LOG_INFO("CMediaStream CloseSocket Port<%u>.", m_u16Port);
    }
}

void CMediaStream::Stop()
{
    m_b16Open.store(0);
    CloseSocket();
    // From here on the object belongs to its task thread, and the caller must not use the pointer
    // any more.
    PostEvents(TASK_EVENT_KILL);
}

// ----------------------------------------------------------- CMediaRecord

CMediaRecord::CMediaRecord()
    : m_pWriter(nullptr), m_pStream(nullptr), m_pDetector(nullptr), m_pTSHandler(nullptr), m_u64NextSeq(0),
      m_b16DirSet(0)
{
    std::memset(m_szRecDir, 0, sizeof m_szRecDir);
}

CMediaRecord::~CMediaRecord()
{
    Stop();
}

// Only a folder derived from the MAC counts as success; on any other result Start falls back to
// REC_DEFAULT_DIR.
SInt32 CMediaRecord::GetRecFileDir()
{
    E_REC_DIR_SOURCE eSource = GetRecFileDirOf(g_szEthSelect, m_szRecDir, sizeof m_szRecDir);
    if (eSource == REC_DIR_FROM_MAC) {
        LOG_INFO("Rec File Dir:%s", m_szRecDir);
        return MEDIA_REC_OK;
    }
    if (eSource == REC_DIR_NO_MAC)
        LOG_ERROR("###Fail to ioctl to get mac stLocalIPAddr");
    return MEDIA_REC_ERR_FAILED;
}

// Sets the next file number to one above the highest found: with "12_a.mpg", "7_b.mpg" and
// "x_c.mpg" it becomes 13. An existing folder without such names gives 1, as does a new one.
SInt32 CMediaRecord::ScanRecDir()
{
    struct stat st;
    // lstat does not follow links, so a link to a folder is not taken for one. Such a link, a
    // plain file or a folder that cannot be opened all end in mkdir, which fails because the name
    // exists, and the scan reports the error.
    Bool bMake = lstat(m_szRecDir, &st) != 0 || !S_ISDIR(st.st_mode);
    DIR* pDir = nullptr;
    if (!bMake) {
        pDir = opendir(m_szRecDir);
        if (pDir == nullptr) {
            LOG_INFO("Fail to Open dir:<%s>", m_szRecDir);
            bMake = TRUE;
        }
    }
    if (bMake) {
        if (mkdir(m_szRecDir, 0755) != 0) {
            LOG_ERROR("Fail to make dir:<%s>", m_szRecDir);
            return MEDIA_REC_ERR_FAILED;
        }
        CheckModeSet(chmod(m_szRecDir, kFolderMode), m_szRecDir);
        m_u64NextSeq = 1;
        return MEDIA_REC_OK;
    }
    // Names ending in ".mpg" with a "_": the digits before the first "_"
    // are the number (a name that is no number counts as 0).
    UInt64 u64Max = 0;
    while (struct dirent* pEntry = readdir(pDir)) {
        const char* pszName = pEntry->d_name;
        size_t uLen = strlen(pszName);
        const char* pszUnder = strchr(pszName, '_');
        // The length is tested first so that the suffix pointer cannot lie before the start of the
        // name.
        if (uLen < 4 || strcmp(pszName + uLen - 4, ".mpg") != 0 || pszUnder == nullptr)
            continue;
        UInt64 u64Seq = 0;
        Bool bOk = TRUE;
        // Stops at the first character that is no digit, so "12ab_x.mpg" counts as 12.
        for (const char* p = pszName; p < pszUnder && *p >= '0' && *p <= '9'; ++p) {
            const UInt64 u64Digit = static_cast<UInt64>(*p - '0');
            // Tested before multiplying, so the value cannot wrap: after 1844674407370955161 a
            // digit 5 still fits, giving the largest 64-bit number, and a 6 is rejected.
            if (u64Seq > (UINT64_MAX - u64Digit) / 10) {
                bOk = FALSE; // beyond 64 bits: no number
                break;
            }
            u64Seq = u64Seq * 10 + u64Digit;
        }
        if (bOk && u64Seq > u64Max)
            u64Max = u64Seq;
    }
    closedir(pDir);
    LOG_INFO("mpg File Max Seq:<%llu>.", static_cast<unsigned long long>(u64Max));
    m_u64NextSeq = u64Max + 1;
    return MEDIA_REC_OK;
}

SInt32 CMediaRecord::Start()
{
    // A second Start first takes the running chain apart, so two chains never compete for the
    // port.
    if (m_pWriter != nullptr)
        Stop();
    // The folder is chosen once per object; later starts keep it but scan it again for the next
    // number.
    if (!m_b16DirSet) {
        if (GetRecFileDir() != MEDIA_REC_OK)
            snprintf(m_szRecDir, sizeof m_szRecDir, "%s", REC_DEFAULT_DIR);
        m_b16DirSet = 1;
    }
    s_bModeSaid = false;
    SInt32 s32Ret = ScanRecDir();
    if (s32Ret != MEDIA_REC_OK) {
        LOG_ERROR("Fail to open dir:<%s>", m_szRecDir);
        return s32Ret;
    }
    m_pWriter = new CMediaWriter(m_u64NextSeq, m_szRecDir);
    (void)m_pWriter->Start();
    m_pTSHandler = new CTSDataHandler(m_pWriter);
    m_pTSHandler->Start();
    m_pDetector = new CAutoDetectStreamHdl(m_pWriter, m_pTSHandler);
    m_pDetector->Start();
    // Created last: datagrams may flow as soon as its socket is bound, and by then each later
    // stage exists.
    m_pStream = new CMediaStream;
    (void)m_pStream->Init(m_pDetector, MEDIA_REC_PORT, 0);
    LOG_INFO("CMediaRecord Start OK.");
    return MEDIA_REC_OK;
}

// Goes from the source to the file. The stream stops first, so no datagram is inside a handler
// when the handlers are deleted, and they go before the writer they point to. A call with nothing
// running returns without logging.
void CMediaRecord::Stop()
{
    if (m_pWriter == nullptr && m_pStream == nullptr && m_pTSHandler == nullptr && m_pDetector == nullptr)
        return;
    if (m_pStream != nullptr) {
        m_pStream->Stop();
        m_pStream = nullptr;
    }
    delete m_pTSHandler;
    m_pTSHandler = nullptr;
    delete m_pDetector;
    m_pDetector = nullptr;
    if (m_pWriter != nullptr) {
        // Closes the file on this thread, so the recording is complete when Stop returns, whenever
        // the task itself ends.
        m_pWriter->Stop();
        // Deleted by its task thread once the kill event has been taken.
        m_pWriter->PostEvents(TASK_EVENT_KILL);
        m_pWriter = nullptr;
    }
    LOG_INFO("CMediaRecord Stop OK.");
}
