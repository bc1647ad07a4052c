// Reference table: string keys map to CRef records that count their current
// users. Resolve takes a reference, Release gives it back, and UnRegister
// waits until nobody holds the record, so an object found through the
// table is never used while its owner destroys it.
#ifndef BASELIB_REFTABLE_H
#define BASELIB_REFTABLE_H

#include "baselib/cond.h"
#include "baselib/hashtable.h"
#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/plstring.h"

class CRefTableUtils
{
public:
    // L x (p[0] + p[q] + p[2q] + p[3q] + p[L-1]) mod 2^32 with q = L / 4 and
    // the bytes unsigned. Fatal for a null or empty string.
    static UInt32 HashString(const CPLString* i_pString);
};

// The key role of a CRef: its string and its hash.
class CRefKey
{
public:
    // A key to look up: the hash is computed from the string.
    explicit CRefKey(const CPLString* i_pString)
        : m_pString(i_pString), m_u32HashValue(CRefTableUtils::HashString(i_pString))
    {
    }
    CRefKey(const CPLString* i_pString, UInt32 i_u32HashValue) : m_pString(i_pString), m_u32HashValue(i_u32HashValue) {}
    UInt32 GetHashValue() const { return m_u32HashValue; }
    bool operator==(const CRefKey& i_objOther) const { return m_pString->Equal(*i_objOther.m_pString) != 0; }

private:
    const CPLString* m_pString;
    UInt32 m_u32HashValue;
};

class CRef
{
public:
    CRef() : m_pObject(nullptr), m_u32RefCount(0), m_u32HashValue(0), m_pNextHashEntry(nullptr) {}
    CRef(const CRef&) = delete;
    CRef& operator=(const CRef&) = delete;

    // Sets object and key (the bytes stay the owner's and must not change
    // while registered) and stores the key's hash.
    void Set(void* i_pObject, const CPLString& i_objKey)
    {
        m_pObject = i_pObject;
        m_objString = i_objKey;
        m_u32HashValue = CRefTableUtils::HashString(&m_objString);
    }
    void* GetObject() const { return m_pObject; }
    UInt32 GetRefCount() const { return m_u32RefCount; }
    CRefKey GetHashKey() const { return CRefKey(&m_objString, m_u32HashValue); }

    void* m_pObject;
    CPLString m_objString;
    UInt32 m_u32RefCount; // changed only under the table's mutex
    CCond m_objCond;      // signalled on every release
    UInt32 m_u32HashValue;
    CRef* m_pNextHashEntry;
};

class CRefTable
{
public:
    explicit CRefTable(UInt32 i_u32Buckets) : m_objTable(i_u32Buckets) {}
    CRefTable(const CRefTable&) = delete;
    CRefTable& operator=(const CRefTable&) = delete;

    // 0 when added; 1 when a record with an equal key is already there.
    OS_Error Register(CRef* i_pRef);
    // The record with an equal key, with one reference taken; or null.
    CRef* Resolve(const CPLString* i_pKey);
    // Null when the given record was added; else the one already there,
    // with one reference taken.
    CRef* RegisterOrResolve(CRef* i_pRef);
    void Release(CRef* i_pRef);
    // Waits until at most i_u32RefCount users hold the record, then unlinks
    // it (nothing when it is not linked).
    void UnRegister(CRef* i_pRef, UInt32 i_u32RefCount = 0);
    // Unlinks without waiting; false when more users hold it.
    Bool UnRegisterIfFree(CRef* i_pRef, UInt32 i_u32RefCount = 0);
    // Puts the new record in place of the linked one with an equal key
    // (fatal when there is none). The old record's count is not changed.
    void Swap(CRef* i_pNewRef);

    UInt64 GetNumRefsInTable();

private:
    CRef* ResolveLocked(const CPLString* i_pKey);
    void UnRegisterLocked(CRef* i_pRef, UInt32 i_u32RefCount);

    CHashTable<CRef, CRefKey> m_objTable;
    CMutex m_objMutex;
};

#endif
