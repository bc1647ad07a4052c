/*
 * Shares named objects between threads by looking them up by string and counting their users.
 * Resolve and RegisterOrResolve raise the count, Release lowers it and signals, and UnRegister
 * waits on that signal before taking the object out. The table mutex covers both lookup and count,
 * so an object cannot be removed between being found and being counted.
 */
#include "baselib/reftable.h"

#include "baselib/fatalcheck.h"
#include "baselib/mutexguard.h"

namespace {
// A count this high can only come from a release without a reference.
const UInt32 kMaxRefCount = 1048576;
} // namespace

UInt32 CRefTableUtils::HashString(const CPLString* i_pString)
{
    KIV_ASSERT(i_pString != nullptr && i_pString->m_pPtr != nullptr && i_pString->m_u32Len != 0);
    const UInt8* p = reinterpret_cast<const UInt8*>(i_pString->m_pPtr);
    UInt32 u32Len = i_pString->m_u32Len;
    // Samples the first byte, three quarter points and the last byte. "abcd" gives q = 1 and 4 *
    // (97 + 98 + 99 + 100 + 100) = 1976. Below 4 characters q is 0, and 3 * q always stays inside
    // the string.
    UInt32 q = u32Len / 4;
    return u32Len * (UInt32(p[0]) + p[q] + p[2 * q] + p[3 * q] + p[u32Len - 1]);
}

CRef* CRefTable::ResolveLocked(const CPLString* i_pKey)
{
    CRef* pRef = m_objTable.Map(CRefKey(i_pKey));
    if (pRef != nullptr) {
        pRef->m_u32RefCount++;
        KIV_ASSERT(pRef->m_u32RefCount != 0);
    }
    return pRef;
}

OS_Error CRefTable::Register(CRef* i_pRef)
{
    KIV_ASSERT(i_pRef != nullptr);
    KIV_ASSERT(i_pRef->m_u32RefCount == 0);
    KIV_ASSERT(i_pRef->m_objString.m_pPtr != nullptr && i_pRef->m_objString.m_u32Len != 0);
    CMutexGuard guard(&m_objMutex);
    // Looks up directly instead of through ResolveLocked, so a refused duplicate does not gain a
    // reference.
    if (m_objTable.Map(CRefKey(&i_pRef->m_objString)) != nullptr)
        return 1;
    m_objTable.Add(i_pRef);
    return OS_NoErr;
}

CRef* CRefTable::Resolve(const CPLString* i_pKey)
{
    KIV_ASSERT(i_pKey != nullptr);
    CMutexGuard guard(&m_objMutex);
    return ResolveLocked(i_pKey);
}

// Null means i_pRef was added, with its count still 0. Otherwise the existing entry comes back
// with a reference the caller must Release.
CRef* CRefTable::RegisterOrResolve(CRef* i_pRef)
{
    KIV_ASSERT(i_pRef != nullptr);
    KIV_ASSERT(i_pRef->m_u32RefCount == 0);
    CMutexGuard guard(&m_objMutex);
    CRef* pFound = ResolveLocked(&i_pRef->m_objString);
    if (pFound != nullptr)
        return pFound;
    m_objTable.Add(i_pRef);
    return nullptr;
}

void CRefTable::Release(CRef* i_pRef)
{
    KIV_ASSERT(i_pRef != nullptr);
    CMutexGuard guard(&m_objMutex);
    i_pRef->m_u32RefCount--;
    // Releasing at 0 wraps to 4294967295, which this limit catches.
    KIV_ASSERT(i_pRef->m_u32RefCount < kMaxRefCount);
    i_pRef->m_objCond.Signal();
}

// i_u32RefCount is how many references may remain: a caller still holding one itself passes 1,
// since waiting for 0 would never end.
void CRefTable::UnRegisterLocked(CRef* i_pRef, UInt32 i_u32RefCount)
{
    // The wait needs the table mutex held exactly once, as here.
    while (i_pRef->m_u32RefCount > i_u32RefCount)
        i_pRef->m_objCond.TimedWait(&m_objMutex, 0);
    m_objTable.Remove(i_pRef);
}

void CRefTable::UnRegister(CRef* i_pRef, UInt32 i_u32RefCount)
{
    KIV_ASSERT(i_pRef != nullptr);
    CMutexGuard guard(&m_objMutex);
    UnRegisterLocked(i_pRef, i_u32RefCount);
}

Bool CRefTable::UnRegisterIfFree(CRef* i_pRef, UInt32 i_u32RefCount)
{
    KIV_ASSERT(i_pRef != nullptr);
    CMutexGuard guard(&m_objMutex);
    if (i_pRef->m_u32RefCount > i_u32RefCount)
        return FALSE;
    // The count was checked under this same lock, so the call removes without waiting.
    UnRegisterLocked(i_pRef, i_u32RefCount);
    return TRUE;
}

// Does not wait for users of the old entry or move its count, so the old object must outlive their
// references.
void CRefTable::Swap(CRef* i_pNewRef)
{
    KIV_ASSERT(i_pNewRef != nullptr);
    CMutexGuard guard(&m_objMutex);
    CRef* pOld = m_objTable.Map(CRefKey(&i_pNewRef->m_objString));
    KIV_ASSERT(pOld != nullptr);
    m_objTable.Remove(pOld);
    m_objTable.Add(i_pNewRef);
}

UInt64 CRefTable::GetNumRefsInTable()
{
    CMutexGuard guard(&m_objMutex);
    return m_objTable.GetNumEntries();
}
