// Table by which a datagram socket could hand datagrams to a task per
// remote address and port. Datagram sockets built with kWantsDemuxer carry
// one; nothing routes datagrams through it yet, so it holds only the table
// and its lock.
#ifndef BASELIB_UDPDEMUXER_H
#define BASELIB_UDPDEMUXER_H

#include "baselib/hashtable.h"
#include "baselib/mutex.h"
#include "baselib/ostypes.h"

class CTask;

// Remote address and port (host order) with their hash.
class CUDPDemuxerKey
{
public:
    CUDPDemuxerKey(UInt32 i_u32RemoteAddr, UInt16 i_u16RemotePort)
        : m_u32RemoteAddr(i_u32RemoteAddr), m_u16RemotePort(i_u16RemotePort),
          m_u32HashValue(i_u32RemoteAddr + (static_cast<UInt32>(i_u16RemotePort) << 16) + i_u16RemotePort)
    {
    }
    UInt32 GetHashValue() const { return m_u32HashValue; }
    bool operator==(const CUDPDemuxerKey& i_objOther) const
    {
        return m_u32RemoteAddr == i_objOther.m_u32RemoteAddr && m_u16RemotePort == i_objOther.m_u16RemotePort;
    }

private:
    UInt32 m_u32RemoteAddr;
    UInt16 m_u16RemotePort;
    UInt32 m_u32HashValue;
};

// One entry: the task that takes the datagrams of one remote peer.
class CUDPDemuxerTask
{
public:
    CUDPDemuxerTask(CTask* i_pTask, UInt32 i_u32RemoteAddr, UInt16 i_u16RemotePort)
        : m_pNextHashEntry(nullptr), m_pTask(i_pTask), m_objKey(i_u32RemoteAddr, i_u16RemotePort)
    {
    }
    CUDPDemuxerKey GetHashKey() const { return m_objKey; }
    CTask* GetTask() const { return m_pTask; }

    CUDPDemuxerTask* m_pNextHashEntry;

private:
    CTask* m_pTask;
    CUDPDemuxerKey m_objKey;
};

class CUDPDemuxer
{
public:
    enum { kNumBuckets = 2747 };
    CUDPDemuxer() : m_objHashTable(kNumBuckets) {}

    // Users hold the mutex around every use of the table.
    CHashTable<CUDPDemuxerTask, CUDPDemuxerKey>& GetHashTable() { return m_objHashTable; }
    CMutex& GetMutex() { return m_objMutex; }

private:
    CHashTable<CUDPDemuxerTask, CUDPDemuxerKey> m_objHashTable;
    CMutex m_objMutex;
};

#endif
