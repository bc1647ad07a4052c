// Test helpers for the TS recorder: a size-limited tmpfs on "/mnt" as the
// disk (only inside a sandboxed host), files of a given size on it, and
// numbered TS-like chunks whose bytes tell which chunk they are.
#ifndef TESTS_SUPPORT_RECDISK_H
#define TESTS_SUPPORT_RECDISK_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "baselib/ostypes.h"

#include "common/frameinfoheader.h"

const char* const REC_DIR = "/mnt/020000000001_REC/";

// A fresh tmpfs of i_strSize ("64m") on "/mnt" while it lives.
class CRecDisk
{
public:
    explicit CRecDisk(const std::string& i_strSize)
    {
        m_bMounted = mount("tmpfs", "/mnt", "tmpfs", 0, ("size=" + i_strSize + ",mode=0755").c_str()) == 0;
    }
    ~CRecDisk()
    {
        if (m_bMounted)
            umount2("/mnt", MNT_DETACH);
    }
    bool Ok() const { return m_bMounted; }

    static UInt64 FreeBytes()
    {
        struct statfs st;
        return statfs("/mnt", &st) == 0 ? UInt64(st.f_bfree) * st.f_bsize : 0;
    }
    // A file of i_u64Bytes real (allocated) bytes.
    static bool MakeFile(const std::string& i_strPath, UInt64 i_u64Bytes)
    {
        int fd = open(i_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        bool bOk = i_u64Bytes == 0 || posix_fallocate(fd, 0, off_t(i_u64Bytes)) == 0;
        close(fd);
        return bOk;
    }
    // Leaves exactly i_u64Bytes free with a file that is no recording.
    static bool LeaveFree(UInt64 i_u64Bytes)
    {
        UInt64 u64Free = FreeBytes();
        return u64Free >= i_u64Bytes && MakeFile("/mnt/filler", u64Free - i_u64Bytes) && FreeBytes() == i_u64Bytes;
    }
    // Names in a folder, sorted; "." and ".." left out.
    static std::vector<std::string> List(const std::string& i_strDir)
    {
        std::vector<std::string> vec;
        if (DIR* p = opendir(i_strDir.c_str())) {
            while (struct dirent* e = readdir(p))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    vec.push_back(e->d_name);
            closedir(p);
        }
        std::sort(vec.begin(), vec.end());
        return vec;
    }
    static std::string Read(const std::string& i_strPath)
    {
        std::ifstream in(i_strPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    bool m_bMounted;
};

// One chunk of a test stream: its bytes start with its index (4 bytes),
// its type and its length in 188-byte packets, so a file can be read back
// as the list of chunks it holds.
struct T_TestChunk {
    UInt32 u32Index;
    SInt32 s32Type;
    UInt16 u16Width, u16Height;
    UInt32 u32Packets; // 1..7
    T_FrameInfo Info() const
    {
        T_FrameInfo st;
        memset(&st, 0, sizeof st);
        st.u32FrameType = UInt32(s32Type);
        st.u16Width = u16Width;
        st.u16Height = u16Height;
        return st;
    }
    std::string Bytes() const
    {
        std::string str(188 * u32Packets, char(0x47 + u32Index % 31));
        memcpy(&str[0], &u32Index, 4);
        str[4] = char(s32Type);
        str[5] = char(u32Packets);
        return str;
    }
};

// The chunk indices a file holds in order; false when its bytes are not a
// row of whole test chunks (the indices up to there are kept).
inline bool ParseChunks(const std::string& i_str, std::vector<UInt32>* o_pvec)
{
    o_pvec->clear();
    size_t u = 0;
    while (u < i_str.size()) {
        if (i_str.size() - u < 188)
            return false;
        T_TestChunk st;
        memcpy(&st.u32Index, &i_str[u], 4);
        st.s32Type = i_str[u + 4];
        st.u32Packets = UInt8(i_str[u + 5]);
        if (st.u32Packets < 1 || st.u32Packets > 7 || i_str.compare(u, 188 * st.u32Packets, st.Bytes()) != 0)
            return false;
        o_pvec->push_back(st.u32Index);
        u += 188 * st.u32Packets;
    }
    return true;
}

// A stream of groups of pictures: a key picture of i_u32KeyChunks full
// chunks after parameter sets, then P slices with audio between them,
// i_u32GopChunks chunks per group.
inline std::vector<T_TestChunk> MakeStream(UInt32 i_u32Gops, UInt32 i_u32GopChunks, UInt32 i_u32KeyChunks,
                                           UInt16 i_u16Width = 1920, UInt16 i_u16Height = 1080,
                                           UInt32 i_u32FirstIndex = 0)
{
    std::vector<T_TestChunk> vec;
    UInt32 u32Index = i_u32FirstIndex;
    for (UInt32 g = 0; g < i_u32Gops; ++g) {
        vec.push_back({u32Index++, 4, i_u16Width, i_u16Height, 1});
        for (UInt32 i = 0; i < i_u32KeyChunks; ++i)
            vec.push_back({u32Index++, 1, i_u16Width, i_u16Height, 7});
        for (UInt32 i = 1 + i_u32KeyChunks; i < i_u32GopChunks; ++i) {
            if (i % 9 == 0)
                vec.push_back({u32Index++, 5, 0, 0, 2});
            else
                vec.push_back({u32Index++, 3, i_u16Width, i_u16Height, 1 + i % 7});
        }
    }
    return vec;
}

#endif
