/*
 * Sets up the memory behind a board and keeps the header's tables of regions, inputs and the board
 * kind. The constructor maps the given file or falls back to private memory, and a header that
 * does not match this build's layout is initialised before use. After that, the public methods
 * take the recursive board lock and scan the fixed tables, in which an empty name marks a free
 * entry. Region bytes come from a heap behind the header that only grows until Clear() empties it.
 * Setting up, clearing and changing the kind all end by putting the input pins at their idle
 * levels.
 */
#include "boardfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "boardlayout.h"
#include "boardpins.h"
#include "registerspace.h"

namespace {
// Rounds the header size up to a multiple of 4096, so the heap starts on a page of its own: 5000
// bytes would give 8192, and exactly 4096 stays 4096.
const uint64_t HEAP_START = (sizeof(T_BoardFileHeader) + 4095) & ~uint64_t(4095);

// A newly sized file is all zero and fails on the magic, so new files and files of another layout
// take the same path into InitHeader().
bool HeaderValid(const T_BoardFileHeader* i_pHeader)
{
    return memcmp(i_pHeader->acMagic, BOARD_MAGIC, 8) == 0 && i_pHeader->u32Version == BOARD_LAYOUT_VERSION &&
           i_pHeader->u64FileSize == BOARD_FILE_SIZE;
}

// Copies a name into a fixed field; false when it does not fit.
bool CopyName(char* o_pszDest, size_t i_u32Size, const std::string& i_str)
{
    if (i_str.empty() || i_str.size() >= i_u32Size)
        return false;
    // The extra byte is the terminator, so a 64-byte field takes names of at most 63 characters.
    memcpy(o_pszDest, i_str.c_str(), i_str.size() + 1);
    return true;
}
} // namespace

// The environment is read on the first call only; a later change of KIV_BOARD has no effect in
// this process.
CBoardFile& CBoardFile::Instance()
{
    // Never destroyed, as the register space on it (registerspace.cpp).
    static CBoardFile* s_pBoard = new CBoardFile(getenv("KIV_BOARD"));
    return *s_pBoard;
}

// The path is stored before the mapping is tried, so Path() still names the file after a fallback;
// IsShared() tells the two cases apart.
CBoardFile::CBoardFile(const char* i_pszPath)
{
    if (i_pszPath && *i_pszPath) {
        m_strPath = i_pszPath;
        if (MapFile(i_pszPath)) {
            m_bShared = true;
            return;
        }
        fprintf(stderr, "board file <%s> not usable (%s): using a private board\n", i_pszPath, m_strError.c_str());
    }
    MapPrivate();
}

CBoardFile::~CBoardFile()
{
    if (m_pHeader)
        munmap(m_pHeader, m_u64MapSize);
}

// Returns false with the reason in m_strError and m_pHeader still null, which lets the constructor
// go on to MapPrivate().
bool CBoardFile::MapFile(const char* i_pszPath)
{
    int fd = open(i_pszPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_strError = strerror(errno);
        return false;
    }
    // The first process sets the file up; the others wait on the file lock
    // until it is done, so nobody sees a half-made header.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool bOk = false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // A file of the wrong size is first cut to 0, then extended, so none of its old bytes
        // survive and the whole length reads as zero. Both conditions test the size from before
        // the cut, so the second step still runs after the first succeeded.
        m_strError = strerror(errno);
    } else if (uint64_t(st.st_size) != BOARD_FILE_SIZE && ftruncate(fd, 0) != 0) {
        m_strError = strerror(errno);
    } else if (uint64_t(st.st_size) != BOARD_FILE_SIZE && ftruncate(fd, BOARD_FILE_SIZE) != 0) {
        m_strError = strerror(errno);
    } else {
        void* p = mmap(nullptr, BOARD_FILE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            m_strError = strerror(errno);
        } else {
            m_pHeader = static_cast<T_BoardFileHeader*>(p);
            m_u64MapSize = BOARD_FILE_SIZE;
            // A file of another layout (an older build) starts afresh.
            if (!HeaderValid(m_pHeader))
                InitHeader();
            bOk = true;
        }
    }
    flock(fd, LOCK_UN);
    close(fd); // the mapping keeps the file
    return bOk;
}

void CBoardFile::MapPrivate()
{
    void* p =
        mmap(nullptr, BOARD_FILE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        fprintf(stderr, "no memory for a private board: %s\n", strerror(errno));
        abort();
    }
    m_pHeader = static_cast<T_BoardFileHeader*>(p);
    m_u64MapSize = BOARD_FILE_SIZE;
    InitHeader();
}

// Needs m_pHeader set. The mutex must be ready before SetDefaultInputs(), which reaches Kind() and
// so takes the board lock.
void CBoardFile::InitHeader()
{
    memset(m_pHeader, 0, sizeof(T_BoardFileHeader));
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    // Recursive: a chip model holding the lock around a transfer reads its regions and inputs.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_pHeader->objLock, &attr);
    pthread_mutexattr_destroy(&attr);
    m_pHeader->u32Version = BOARD_LAYOUT_VERSION;
    m_pHeader->u64FileSize = BOARD_FILE_SIZE;
    // The magic last: a header is only valid once all of it is in place.
    memcpy(m_pHeader->acMagic, BOARD_MAGIC, 8);
    SetDefaultInputs();
}

// Uses a temporary register space on this very object, because the constructor may still be
// running here and Instance() would then re-enter its own initialisation.
void CBoardFile::SetDefaultInputs()
{
    CRegisterSpace objSpace(*this);
    CBoardPins::SetDefaults(objSpace);
}

const std::vector<CBoardFile::T_Kind>& CBoardFile::KnownKinds()
{
    // The word is all the system's tests and people type, so keep it plain.
    static const std::vector<T_Kind> s_vecKinds = {
        {"encrec", "encoder-recorder (GPIO7 bit 7 is the HDMI6 HDCP line, no reset button)", true, true},
        {"ipdecoder", "IP decoder (22393 and CS4272 directly on bus 0, VGA monitor EDID on bus 1)", false, true},
        {"decoder", "generic decoder (EP91A1K on bus 0)", false, true},
        {"encoderlite", "lite encoder, Hi3520D (one memory zone; the EEPROM directly on bus 0)", false, false},
    };
    return s_vecKinds;
}

// The generic board's empty kind matches no entry, hence nullptr, which the two Has... methods
// read as having the feature: "" gives true for both, "ipdecoder" false for the I2C switch and
// true for the second zone.
const CBoardFile::T_Kind* CBoardFile::CurrentKind()
{
    std::string strKind = Kind();
    for (const T_Kind& k : KnownKinds()) {
        if (strKind == k.pszName)
            return &k;
    }
    return nullptr;
}

bool CBoardFile::HasEncoderI2cSwitch()
{
    const T_Kind* pKind = CurrentKind();
    return !pKind || pKind->bEncoderI2cSwitch;
}

bool CBoardFile::HasSecondMemoryZone()
{
    const T_Kind* pKind = CurrentKind();
    return !pKind || pKind->bSecondMemoryZone;
}

std::string CBoardFile::Kind()
{
    CBoardLockGuard objGuard(*this);
    // strnlen bounds the read to the field even if no terminator is in it.
    return std::string(m_pHeader->szKind, strnlen(m_pHeader->szKind, sizeof(m_pHeader->szKind)));
}

bool CBoardFile::SetKind(const std::string& i_strKind)
{
    bool bKnown = i_strKind.empty();
    for (const T_Kind& k : KnownKinds())
        bKnown = bKnown || i_strKind == k.pszName;
    if (!bKnown || i_strKind.size() >= BOARD_KIND_LEN)
        return false;
    CBoardLockGuard objGuard(*this);
    // Setting the same kind again leaves the pins as they are, including levels set from outside.
    if (i_strKind == m_pHeader->szKind)
        return true;
    memset(m_pHeader->szKind, 0, sizeof(m_pHeader->szKind));
    memcpy(m_pHeader->szKind, i_strKind.data(), i_strKind.size());
    // Must follow the copy, since the defaults depend on the stored kind: with "encrec" in place
    // the reset button's line is released from its preset instead of being set high.
    SetDefaultInputs();
    return true;
}

void CBoardFile::Lock()
{
    // With a robust mutex, EOWNERDEAD means the lock was obtained. It must be marked consistent
    // before the unlock, or every later lock attempt would fail.
    int s32Ret = pthread_mutex_lock(&m_pHeader->objLock);
    // A process died holding the lock (a test killed a program): the tables
    // are updated entry by entry, so the state is still usable.
    if (s32Ret == EOWNERDEAD)
        pthread_mutex_consistent(&m_pHeader->objLock);
}

void CBoardFile::Unlock()
{
    pthread_mutex_unlock(&m_pHeader->objLock);
}

uint8_t* CBoardFile::FindRegion(const std::string& i_strName, uint32_t* o_pu32Size)
{
    CBoardLockGuard objGuard(*this);
    for (const T_BoardRegion& r : m_pHeader->aRegions) {
        // Without the test for a free entry, an empty name would match one and return offset 0,
        // the header itself.
        if (r.szName[0] && i_strName == r.szName) {
            if (o_pu32Size)
                *o_pu32Size = r.u32Size;
            return reinterpret_cast<uint8_t*>(m_pHeader) + r.u64Offset;
        }
    }
    return nullptr;
}

uint8_t* CBoardFile::Region(const std::string& i_strName, uint32_t i_u32Size)
{
    CBoardLockGuard objGuard(*this);
    T_BoardRegion* pFree = nullptr;
    for (T_BoardRegion& r : m_pHeader->aRegions) {
        if (!r.szName[0]) {
            if (!pFree)
                pFree = &r;
            continue;
        }
        if (i_strName == r.szName)
            return r.u32Size == i_u32Size ? reinterpret_cast<uint8_t*>(m_pHeader) + r.u64Offset : nullptr;
    }
    // Sizes are rounded up to 64 so that each region starts on a 64-byte boundary: 100 bytes use
    // 128, 256 use 256. The sum is done in 64 bits, so a huge request cannot wrap past the limit
    // check.
    uint64_t u64Size = (uint64_t(i_u32Size) + 63) & ~uint64_t(63);
    if (!pFree || i_u32Size == 0 || HEAP_START + m_pHeader->u64HeapUsed + u64Size > BOARD_FILE_SIZE)
        return nullptr;
    // A name that does not fit fails here, before the offset, size or heap mark change, so the
    // entry stays free.
    if (!CopyName(pFree->szName, sizeof(pFree->szName), i_strName))
        return nullptr;
    pFree->u64Offset = HEAP_START + m_pHeader->u64HeapUsed;
    pFree->u32Size = i_u32Size;
    m_pHeader->u64HeapUsed += u64Size;
    return reinterpret_cast<uint8_t*>(m_pHeader) + pFree->u64Offset;
}

std::vector<std::pair<std::string, uint32_t>> CBoardFile::Regions()
{
    CBoardLockGuard objGuard(*this);
    std::vector<std::pair<std::string, uint32_t>> vecOut;
    for (const T_BoardRegion& r : m_pHeader->aRegions) {
        if (r.szName[0])
            vecOut.emplace_back(r.szName, r.u32Size);
    }
    return vecOut;
}

bool CBoardFile::SetInput(const std::string& i_strName, const std::string& i_strValue)
{
    if (i_strValue.size() >= BOARD_VALUE_LEN || i_strName.size() >= BOARD_NAME_LEN || i_strName.empty())
        return false;
    CBoardLockGuard objGuard(*this);
    T_BoardInput* pEntry = nullptr;
    for (T_BoardInput& in : m_pHeader->aInputs) {
        if (in.szName[0] && i_strName == in.szName) {
            pEntry = &in;
            break;
        }
        // Remembers the first free entry but keeps searching, because RemoveInput() can leave a
        // gap ahead of the name. With a, b, c stored and a removed, setting c notes entry 0, then
        // finds and updates entry 2; stopping early would store c twice.
        if (!in.szName[0] && !pEntry)
            pEntry = &in;
    }
    if (!pEntry)
        return false;
    // The value goes in before the name, since the name is what makes a new entry count as used.
    memcpy(pEntry->szValue, i_strValue.c_str(), i_strValue.size() + 1);
    CopyName(pEntry->szName, sizeof(pEntry->szName), i_strName);
    return true;
}

// Leaves o_strValue untouched when the input does not exist, so a caller can preset a default.
bool CBoardFile::GetInput(const std::string& i_strName, std::string& o_strValue)
{
    CBoardLockGuard objGuard(*this);
    for (const T_BoardInput& in : m_pHeader->aInputs) {
        if (in.szName[0] && i_strName == in.szName) {
            o_strValue = in.szValue;
            return true;
        }
    }
    return false;
}

bool CBoardFile::RemoveInput(const std::string& i_strName)
{
    CBoardLockGuard objGuard(*this);
    for (T_BoardInput& in : m_pHeader->aInputs) {
        if (in.szName[0] && i_strName == in.szName) {
            memset(&in, 0, sizeof(in));
            return true;
        }
    }
    return false;
}

// Lists in table order, which differs from the order of setting once a freed entry has been
// reused.
std::vector<std::pair<std::string, std::string>> CBoardFile::Inputs()
{
    CBoardLockGuard objGuard(*this);
    std::vector<std::pair<std::string, std::string>> vecOut;
    for (const T_BoardInput& in : m_pHeader->aInputs) {
        if (in.szName[0])
            vecOut.emplace_back(in.szName, in.szValue);
    }
    return vecOut;
}

// Keeps the lock, the identifying fields and the kind. Region pointers obtained earlier must be
// fetched again, as their bytes can be handed to another region.
void CBoardFile::Clear()
{
    CBoardLockGuard objGuard(*this);
    // Runs before u64HeapUsed is reset, because that gives the length to wipe; the bytes must be
    // zero when Region() hands them out again.
    memset(reinterpret_cast<uint8_t*>(m_pHeader) + HEAP_START, 0, m_pHeader->u64HeapUsed);
    m_pHeader->u64HeapUsed = 0;
    m_pHeader->u64WriteSeq = 0;
    m_pHeader->u64I2cWriteSeq = 0;
    memset(m_pHeader->aRegs, 0, sizeof(m_pHeader->aRegs));
    memset(m_pHeader->aWrites, 0, sizeof(m_pHeader->aWrites));
    memset(m_pHeader->aI2cWrites, 0, sizeof(m_pHeader->aI2cWrites));
    memset(m_pHeader->aInputs, 0, sizeof(m_pHeader->aInputs));
    memset(m_pHeader->aRegions, 0, sizeof(m_pHeader->aRegions));
    // Comes last, since wiping the register table also drops the presets that hold the pins at
    // their levels.
    SetDefaultInputs();
}
