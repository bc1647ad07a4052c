// The media recorder: a second recording path beside the TS recorder. It
// records the stream that reaches the device as UDP datagrams on
// 127.0.0.1:12345 (TS chunks behind the frame-info header) into numbered
// ".mpg" files in the record folder on the USB disk.
//
// The chain, built and owned by CMediaRecord: CMediaStream (input task) ->
// CAutoDetectStreamHdl -> CTSDataHandler -> CMediaWriter (writer task) ->
// CTsFile. The writer starts a new file every "rec_time" seconds and at a
// change of picture size, begins at the first key picture and stops for
// good once the disk is full.
#ifndef RECORDER_MEDIARECORD_H
#define RECORDER_MEDIARECORD_H

#include <atomic>
#include <list>
#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/task.h"

#include "common/frameinfoheader.h"

#include "recorder/recfilename.h"

#include "mediapacket.h"

class CAutoDetectStreamHdl;
class CStreamDataHdl;
class CTimeoutTask;
class CTSDataHandler;
class CUDPSocket;

// Result codes of the chain.
enum {
    MEDIA_REC_OK = 0,
    MEDIA_REC_ERR_FAILED = 10000,
    MEDIA_REC_ERR_NULL = 10001,
    MEDIA_REC_ERR_WRITE = 10002, // no file, or a write failed
};

// The encoders' video port: they send the stream there on 127.0.0.1.
const UInt16 MEDIA_REC_PORT = STREAM_VIDEO_PORT;

// A recording file with a 1 MiB write buffer; every write-out is followed
// by fsync. Only the writer task writes it.
class CTsFile
{
public:
    enum : UInt32 { BUF_SIZE = 1048576 };

    explicit CTsFile(const char* i_pszPath);
    ~CTsFile();
    CTsFile(const CTsFile&) = delete;
    CTsFile& operator=(const CTsFile&) = delete;

    // Creates the file; one that exists is never opened (10000, errno
    // EEXIST), so no recording is overwritten.
    SInt32 Open();
    // Appends the packet's payload (buffered below 1 MiB).
    SInt32 Write(const T_MediaPacket* i_pPacket);
    // Writes until all i_s32Len bytes are on the file; *o_pu32Done gets the
    // bytes that were written.
    SInt32 WriteData(const void* i_pData, SInt32 i_s32Len, UInt32* o_pu32Done);
    void Close();
    // Size stat gives for i_pszPath, or (null) the bytes written so far.
    UInt64 GetFileSize(const char* i_pszPath);
    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
    SInt32 m_s32Fd;
    UInt8* m_pu8Buf; // BUF_SIZE bytes
    UInt32 m_u32Buffered;
    UInt64 m_u64Written;
};

// The writer task: queues packets from the input's thread, writes them on
// its own (task pool 1).
class CMediaWriter : public CTask
{
public:
    enum : UInt32 {
        MAX_QUEUED = 2048,        // a packet is refused while more are queued
        LOST_REPORT = 100,        // refusals per log line
        DISK_FULL_BYTES = 2097152 // below this a failed write means a full disk
    };

    CMediaWriter(UInt64 i_u64NextSeq, const char* i_pszDir);
    ~CMediaWriter() override;

    // Reads "rec_time" and arms the roll-over timer.
    SInt32 Start();
    // 0: queued, the writer owns the packet; 10000: refused, the caller
    // keeps it.
    SInt32 InputData(T_MediaPacket* i_pPacket);
    SInt64 Run() override;
    // Closes the file and drops the queue; the task itself ends through
    // the kill event (the scheduler deletes it).
    void Stop();

    // Takes the oldest queued packet out (the caller frees it); null when
    // none. For a writer whose task is not running (test and fuzz harnesses).
    T_MediaPacket* TakeQueued();
    // For watching from tests and status code.
    std::string GetFileName();
    UInt32 GetQueuedCount();
    Bool IsDiskFull() const { return m_b16DiskFull.load(); }
    // Packets queued so far, and roll-overs (timer or size change) so far.
    UInt64 GetAcceptedCount() const { return m_u64Accepted.load(); }
    UInt32 GetRollCount() const { return m_u32Rolls.load(); }
    // Roll-over period in ms ("rec_time" x 1000; 0 or a non-number: 300 s).
    SInt64 GetRollOverMs() const { return m_s64RollOverMs; }
    // "rec_time" text -> seconds; 0 or a non-number gives 300.
    static UInt64 RecTimeSeconds(const char* i_pszText);

private:
    void RollFile();
    SInt32 OpenNewFile();
    Bool GetTsFileName();
    Bool WaitKeyFrame();
    void WriteOne();
    void FreeQueue();

    std::string m_strFileName;
    UInt64 m_u64NextSeq;
    std::list<T_MediaPacket*> m_lstQueue;
    CMutex m_objMutex; // queue, started and open
    // Held by Run for its whole body and by Stop: the file and the timer
    // are never used by both at once.
    CMutex m_objRunMutex;
    CTsFile* m_pFile;
    UInt16 m_b16Started;
    UInt16 m_b16Open;
    CTimeoutTask* m_pTimeout;
    UInt16 m_b16KeySeen;
    std::string m_strDir;
    UInt16 m_b16DataSeen;
    UInt32 m_u32Lost;
    std::atomic<UInt16> m_b16DiskFull;
    UInt16 m_u16Width;
    UInt16 m_u16Height;
    SInt64 m_s64RollOverMs;
    std::atomic<UInt64> m_u64Accepted;
    std::atomic<UInt32> m_u32Rolls;
    Bool m_bStopped; // under the run mutex
};

// The input task: receives the datagrams on 127.0.0.1 and hands each to
// the handler.
class CMediaStream : public CTask
{
public:
    enum : UInt32 { RECV_BUF_SIZE = 4194304 };

    CMediaStream();
    ~CMediaStream() override;

    SInt32 Init(CStreamDataHdl* i_pHandler, UInt16 i_u16Port, SInt32 i_s32Value);
    SInt32 OpenSocket();
    SInt64 Run() override;
    void CloseSocket();
    // No datagram reaches the handler once Stop has returned; the task
    // ends through the kill event.
    void Stop();

private:
    CUDPSocket* m_pSocket;
    UInt32 m_u32Addr;
    UInt16 m_u16Port;
    std::atomic<UInt16> m_b16Open;
    CMutex m_objMutex;
    CStreamDataHdl* m_pHandler;
    SInt32 m_s32Value;
    UInt8 m_au8RecvBuf[RECV_BUF_SIZE];
};

class CMediaRecord
{
public:
    CMediaRecord();
    ~CMediaRecord();
    CMediaRecord(const CMediaRecord&) = delete;
    CMediaRecord& operator=(const CMediaRecord&) = delete;

    // Builds the chain and starts it; 0 or the scan's error.
    SInt32 Start();
    // Takes the chain apart.
    void Stop();
    SInt32 GetRecFileDir();
    SInt32 ScanRecDir();

    const char* GetDir() const { return m_szRecDir; }
    UInt64 GetNextSeq() const { return m_u64NextSeq; }
    // The running writer, null when stopped.
    CMediaWriter* GetWriter() const { return m_pWriter; }

private:
    CMediaWriter* m_pWriter;
    CMediaStream* m_pStream;
    CAutoDetectStreamHdl* m_pDetector;
    CTSDataHandler* m_pTSHandler;
    UInt64 m_u64NextSeq;
    char m_szRecDir[REC_DIR_SIZE];
    UInt16 m_b16DirSet;
};

#endif
