// Chained hash table with a fixed number of buckets and no locking of its
// own; entries carry their own chain link, so adding never allocates.
//
// T provides:  T* m_pNextHashEntry (null while not linked) and
//              K GetHashKey() const (the entry's key with its stored hash).
// K provides:  UInt32 GetHashValue() const and
//              bool operator==(const K&) const.
#ifndef BASELIB_HASHTABLE_H
#define BASELIB_HASHTABLE_H

#include <new>

#include "baselib/fatalcheck.h"
#include "baselib/ostypes.h"

template <class T, class K> class CHashTable
{
public:
    // With a mask the bucket is hash AND mask, else hash modulo the size.
    explicit CHashTable(UInt32 i_u32Size, UInt32 i_u32Mask = 0)
        : m_pHashTable(nullptr), m_u32Size(i_u32Size), m_u32Mask(i_u32Mask), m_u64NumEntries(0)
    {
        KIV_ASSERT(i_u32Size > 0);
        m_pHashTable = new (std::nothrow) T*[i_u32Size]();
        KIV_ASSERT(m_pHashTable != nullptr);
    }
    // Entries are not touched.
    ~CHashTable() { delete[] m_pHashTable; }
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    // Links the entry at the head of its bucket.
    void Add(T* i_pEntry)
    {
        KIV_ASSERT(i_pEntry->m_pNextHashEntry == nullptr);
        T** ppHead = &m_pHashTable[BucketOf(i_pEntry->GetHashKey().GetHashValue())];
        i_pEntry->m_pNextHashEntry = *ppHead;
        *ppHead = i_pEntry;
        m_u64NumEntries++;
    }

    // Unlinks that very entry; nothing happens when it is not linked here.
    void Remove(T* i_pEntry)
    {
        T** ppLink = &m_pHashTable[BucketOf(i_pEntry->GetHashKey().GetHashValue())];
        while (*ppLink != nullptr && *ppLink != i_pEntry)
            ppLink = &(*ppLink)->m_pNextHashEntry;
        if (*ppLink == nullptr)
            return;
        *ppLink = i_pEntry->m_pNextHashEntry;
        i_pEntry->m_pNextHashEntry = nullptr;
        m_u64NumEntries--;
    }

    // The newest entry with an equal key, or null.
    T* Map(const K& i_objKey) const
    {
        for (T* p = m_pHashTable[BucketOf(i_objKey.GetHashValue())]; p != nullptr; p = p->m_pNextHashEntry) {
            if (p->GetHashKey() == i_objKey)
                return p;
        }
        return nullptr;
    }

    UInt64 GetNumEntries() const { return m_u64NumEntries; }
    UInt32 GetBucketCount() const { return m_u32Size; }

private:
    UInt32 BucketOf(UInt32 i_u32Hash) const
    {
        return m_u32Mask != 0 ? (i_u32Hash & m_u32Mask) : (i_u32Hash % m_u32Size);
    }

    T** m_pHashTable;
    UInt32 m_u32Size;
    UInt32 m_u32Mask;
    UInt64 m_u64NumEntries;
};

#endif
