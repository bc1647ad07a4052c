// The TS recorder: the HD stream sender's chunks go into a buffer pool
// (CTSBuf) on the sender's thread; the recorder's own thread writes full
// buffers into numbered ".mpg" files in the disk's record folder, starts a
// new file at a size change or, past the size limit, at a key picture, and
// deletes the oldest recordings when the disk runs short of space.
//
// Threads: the sender pushes, the writer thread (Entry) writes, the control
// thread starts and stops. All file work (writing, naming, freeing, closing)
// happens under one writer lock, so a stop can flush and close the file
// itself and a start right after it is safe.
#ifndef PELVAR_TSRECORD_H
#define PELVAR_TSRECORD_H

#include <atomic>
#include <string>
#include <vector>

#include "baselib/cond.h"
#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"

#include "encoder/tsrecordsink.h"
#include "recorder/recfilename.h"

#include "tsbuf.h"

// The encoder-recorder installs g_objTsRecord as the process's record sink
// (CTSRecordSink::Install) at start-up.
class CTSRecord : public CThread, public CTSRecordSink
{
public:
    // Pool set-up: buffers of 640 KiB, 8 at first, at most 11.
    static const UInt32 BUF_SIZE = 655360;
    static const UInt32 BUF_COUNT = 8;
    static const UInt32 BUF_MAX = 10;

    CTSRecord();
    ~CTSRecord() override;

    // Idle to recording: folder, sequence scan, free space and file size
    // limit. Below 10 MB free, older recordings are freed only when those a
    // freeing may remove make the room; else the start is refused with all
    // kept. TRUE when recording runs; FALSE (logged) also when no disk is
    // mounted on "/mnt/" (IsDiskMounted), where nothing is ever written.
    Bool StartRecord();
    // Recording to idle: refuses further chunks, writes what was pushed
    // before, fsyncs and closes the file before it returns. Returns TRUE.
    Bool StopRecord();
    // One chunk of TS data from the sender's thread; of its frame
    // information the frame type and the picture size (0 x 0 for chunks
    // without picture data) count. 1 when taken, 0 when refused (logged).
    SInt32 TsBufPush(const char* i_pData, UInt32 i_u32Len, const T_FrameInfo* i_pInfo) override;

    void Entry() override;

    // Free space of the file system of i_pszPath (null: the record folder)
    // in MB, reserved blocks included; 0 on failure.
    UInt32 GetFreeSpace(const char* i_pszPath);
    // The pool, null until the first start (for watching its fill level).
    CTSBuf* GetPool() const { return m_pTSBuf.load(); }
    // A file system is mounted on "/mnt/": its device is not its parent
    // folder's.
    static Bool IsDiskMounted();

private:
    Bool GetRecFileDir();
    Bool CreateRecFileDir();
    Bool GetRecSeq();
    Bool GetTsFileName(char* o_pszBuf, UInt32 i_u32Len);
    // Neither the open recording nor the just-closed one.
    Bool MayBeFreed(UInt64 i_u64Seq) const { return i_u64Seq != m_u64OpenSeq && i_u64Seq != m_u64ClosedSeq; }
    // A recording a freeing may remove, its bytes on the disk.
    struct T_Freeable {
        UInt64 u64Seq;
        std::string strName;
        UInt64 u64Bytes;
    };
    // The recordings a freeing may remove, oldest first: neither the open
    // nor the just-closed one, the newest only when it is the only one, at
    // most 100. FALSE (logged) when the folder cannot be read.
    Bool ListFreeable(std::vector<T_Freeable>* o_pvecFiles);
    // Removes the oldest of them until 10 MB more are free or a removal is
    // not seen to move the free count; TRUE when it removed one.
    Bool FreeDiskSpace();
    SInt32 WriteBufToFile(T_TSBufBlock* i_pBlock);
    // Writes until done or a write fails or writes nothing; the bytes
    // written, the error (0 for a count of 0) in *o_ps32Err.
    UInt32 WriteSome(const char* i_pData, UInt32 i_u32Len, int* o_ps32Err);
    // The open file through a new descriptor at the same offset (the old
    // one kept when that fails).
    void ReopenFile();
    // Writes the bytes just before the offset again, as they stand: the
    // first write through a new descriptor then starts inside the file.
    void RewriteTail();
    // Cuts the file back to its last whole TS packet; the bytes cut.
    UInt32 CutToWholePacket();
    // Free bytes of the record folder's file system; FALSE when they cannot
    // be read (*o_pu64Bytes untouched), which says nothing about the room.
    Bool ReadFreeBytes(UInt64* o_pu64Bytes);
    // A freeing may mend a write that failed with i_s32Err (0: a count of
    // 0): the free count is below the limit, or the error is a full disk's
    // answer and no freeing ran yet in this failure. When not, says once a
    // failure why the older recordings stay.
    Bool IsShortOfSpace(int i_s32Err);
    // A recording in the folder that a freeing may remove (neither the open
    // nor the just-closed one).
    Bool HasOlderRecording();
    // i_s32Result of a chmod of i_pszPath (0 or -1 with errno): a failure
    // is logged once a recording and taken as a disk that keeps no modes.
    void CheckModeSet(int i_s32Result, const char* i_pszPath);
    // Counts a dropped buffer; logs the count once a second, by the clock
    // its write was tried or refused at (i_s64Now), so that each line comes
    // after that second's look at the room.
    void DropBuffer(UInt32 i_u32Bytes, SInt64 i_s64Now);
    // Writes the oldest full buffer; FALSE when none is queued.
    Bool WriteOneFull(CTSBuf* i_pBuf);
    // Writes every queued buffer, the current one last (the writer's cycle
    // after a stop).
    void FlushPool(CTSBuf* i_pBuf);
    void CloseFile();

    // Picture size of the current file, 0 until the first buffer is written.
    UInt16 m_u16Width;
    UInt16 m_u16Height;
    std::atomic<UInt8> m_u8Recording; // read by the pushing and the writer thread
    char m_szRecDir[REC_DIR_SIZE];
    UInt16 m_b16GetFileDir;
    UInt64 m_u64LowSeq;
    UInt64 m_u64HighSeq; // number of the newest recording; the next is this + 1
    UInt16 m_b16FileSeq;
    char m_szFilePath[128];
    SInt32 m_s32Fd;
    UInt32 m_u32FileLimit; // bytes
    UInt32 m_u32FileBytes;
    std::atomic<CTSBuf*> m_pTSBuf; // created by the first start, read by the pushing thread
    SInt32 m_s32LastType;          // last type of the last buffer written
    // Freeing never removes these: the file being written and the one the
    // current recording closed last (0: none).
    UInt64 m_u64OpenSeq;
    UInt64 m_u64ClosedSeq;
    // Writes fail and freeing made no room: buffers are dropped until a
    // write goes through again. Times are of GetMonotonicMs.
    Bool m_bDropping;
    Bool m_bReopened; // the descriptor is new and has written nothing yet
    SInt64 m_s64LastTryMs;
    SInt64 m_s64LastFreeMs; // the last look at the room while dropping
    Bool m_bKeptSaid;       // why the older recordings stay, logged (until writes go through)
    Bool m_bFreedInFailure; // a freeing ran since writes began to fail (until one goes through)
    SInt64 m_s64LastDropLogMs;
    UInt32 m_u32DroppedBufs;  // since the disk ran full
    UInt64 m_u64DroppedBytes; // the same
    Bool m_bNoDiskSaid;       // a refused file open logged (until a file opens)
    Bool m_bModeSaid;         // a failed chmod logged (until the next start)
    // Held for all file work and for the fields above it guards (every
    // field but the two atomics).
    CMutex m_objWriteMutex;
    // Signalled under the writer lock when recording starts, so the idle
    // writer begins with the first buffer rather than at its next poll.
    CCond m_objStartCond;
};

extern CTSRecord g_objTsRecord;

#endif
