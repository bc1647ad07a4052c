/*
 * Builds and reads recording names of the form number_widthxheight.mpg and derives their directory
 * from a network interface's MAC address. ParseRecFileName takes apart the part that
 * FormatRecFileName puts after the directory, and ForEachRecFile runs each directory entry through
 * that parser, so the name alone decides what counts as a recording. The functions share no state.
 */
#include "recorder/recfilename.h"

#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// MAC 00:1A:2B:3C:4D:5E gives "/mnt/001A2B3C4D5E_REC/". Without a socket or a MAC the default
// directory is written instead, and the result tells which case it was.
E_REC_DIR_SOURCE GetRecFileDirOf(const char* i_pszEth, char* o_pszDir, UInt32 i_u32Size)
{
    struct ifreq stReq;
    memset(&stReq, 0, sizeof stReq);
    snprintf(stReq.ifr_name, sizeof stReq.ifr_name, "%s", i_pszEth != nullptr ? i_pszEth : "");

    E_REC_DIR_SOURCE eSource = REC_DIR_NO_SOCKET;
    int s32Sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s32Sock >= 0) {
        // The socket is never connected; it only gives the ioctl a descriptor to query the
        // interface through.
        eSource = ioctl(s32Sock, SIOCGIFHWADDR, &stReq) == 0 ? REC_DIR_FROM_MAC : REC_DIR_NO_MAC;
        close(s32Sock);
    }
    if (eSource == REC_DIR_FROM_MAC) {
        const unsigned char* pu8Mac = reinterpret_cast<const unsigned char*>(stReq.ifr_hwaddr.sa_data);
        snprintf(o_pszDir, i_u32Size, "/mnt/%02X%02X%02X%02X%02X%02X_REC/", pu8Mac[0], pu8Mac[1], pu8Mac[2], pu8Mac[3],
                 pu8Mac[4], pu8Mac[5]);
    } else {
        snprintf(o_pszDir, i_u32Size, "%s", REC_DEFAULT_DIR);
    }
    return eSource;
}

Bool FormatRecFileName(char* o_pszPath, UInt32 i_u32Size, const char* i_pszDir, UInt64 i_u64Seq, UInt32 i_u32Width,
                       UInt32 i_u32Height)
{
    if (o_pszPath == nullptr || i_u32Size == 0)
        return FALSE;
    // The number has at least three digits: 001, 010, 100, 1000.
    const char* pszFormat = i_u64Seq < 10    ? "%s00%llu_%ux%u.mpg"
                            : i_u64Seq < 100 ? "%s0%llu_%ux%u.mpg"
                                             : "%s%llu_%ux%u.mpg";
    int s32Len = snprintf(o_pszPath, i_u32Size, pszFormat, i_pszDir != nullptr ? i_pszDir : "",
                          (unsigned long long)i_u64Seq, i_u32Width, i_u32Height);
    // snprintf returns the length the whole path needs, so a value equal to the size already means
    // a cut. The buffer is then emptied, so that no shortened path is left in it.
    if (s32Len < 0 || UInt32(s32Len) >= i_u32Size) {
        o_pszPath[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

namespace {

// Copies 1 to REC_NAME_FIELD_SIZE - 1 characters up to (not including) the
// stop character or the end of the text; returns the position after them,
// or null when the field is empty or too long.
const char* ReadField(const char* i_pszText, char i_cStop, char* o_pszField)
{
    UInt32 u32Len = 0;
    while (i_pszText[u32Len] != '\0' && i_pszText[u32Len] != i_cStop) {
        if (u32Len == REC_NAME_FIELD_SIZE - 1)
            return nullptr;
        o_pszField[u32Len] = i_pszText[u32Len];
        ++u32Len;
    }
    if (u32Len == 0)
        return nullptr;
    o_pszField[u32Len] = '\0';
    return i_pszText + u32Len;
}

} // namespace

Bool ParseRecFileName(const char* i_pszName, T_RecFileName* o_pstName)
{
    if (i_pszName == nullptr)
        return FALSE;
    const char* p = i_pszName;

    // Number: 1 to 20 decimal digits whose value fits in 64 bits.
    const UInt32 MAX_DIGITS = 20;
    UInt64 u64Seq = 0;
    UInt32 u32Digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++u32Digits) {
        UInt32 u32Digit = UInt32(*p - '0');
        // Tested before multiplying, so the sum cannot wrap: after 1844674407370955161 a final 5
        // gives exactly UINT64_MAX, while a 6 is refused.
        if (u32Digits == MAX_DIGITS || u64Seq > (UINT64_MAX - u32Digit) / 10)
            return FALSE;
        u64Seq = u64Seq * 10 + u32Digit;
    }
    if (u32Digits == 0 || *p++ != '_')
        return FALSE;

    T_RecFileName stName;
    char szExt[REC_NAME_FIELD_SIZE];
    p = ReadField(p, 'x', stName.szWidth);
    // ReadField also stops at the end of the text, so the separator itself still has to be checked
    // before stepping over it.
    if (p == nullptr || *p++ != 'x')
        return FALSE;
    p = ReadField(p, '.', stName.szHeight);
    if (p == nullptr || *p++ != '.')
        return FALSE;
    // The extension ends at the next "." or the end: "7_1920x1080.mpg.bak"
    // is a recording, "….MPG" and "….mpgx" are not.
    if (ReadField(p, '.', szExt) == nullptr || strcmp(szExt, "mpg") != 0)
        return FALSE;

    stName.u64Seq = u64Seq;
    // Written only once the whole name has matched; a refused name leaves the caller's record
    // untouched.
    if (o_pstName != nullptr)
        *o_pstName = stName;
    return TRUE;
}

// Returns -1 when the directory cannot be opened, which keeps that apart from 0 for one without
// recordings. Entries come in readdir's order, not by number, and the name passed on is readdir's
// own storage, so a callback that keeps it must copy it.
SInt32 ForEachRecFile(const char* i_pszDir, const std::function<void(const T_RecFileName&, const char*)>& i_fnEach)
{
    if (i_pszDir == nullptr)
        return -1;
    DIR* pDir = opendir(i_pszDir);
    if (pDir == nullptr)
        return -1;
    SInt32 s32Count = 0;
    T_RecFileName stName;
    for (struct dirent* pEntry = readdir(pDir); pEntry != nullptr; pEntry = readdir(pDir)) {
        if (!ParseRecFileName(pEntry->d_name, &stName))
            continue;
        ++s32Count;
        i_fnEach(stName, pEntry->d_name);
    }
    closedir(pDir);
    return s32Count;
}
