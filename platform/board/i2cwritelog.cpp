/*
 * Keeps the write messages in a ring inside the board file header, where a running sequence number
 * picks the slot. Adding takes the next number and overwrites the oldest slot; listing walks the
 * newest numbers and skips slots that don't carry the number expected. Both hold the board lock,
 * so a listing never meets a half-written entry.
 */
#include "i2cwritelog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "boardfile.h"
#include "boardlayout.h"

void CI2cWriteLog::Add(CBoardFile& io_objBoard, UInt32 i_u32Bus, const std::string& i_strPath, UInt8 i_u8Addr,
                       const UInt8* i_pData, UInt32 i_u32Len, E_Status i_eStatus)
{
    CBoardLockGuard objGuard(io_objBoard);
    T_BoardFileHeader* pHeader = io_objBoard.Header();
    // Incremented before use, which leaves 0 free to mark a slot emptied by Clear.
    UInt64 u64Seq = ++pHeader->u64I2cWriteSeq;
    T_BoardI2cWrite& w = pHeader->aI2cWrites[(u64Seq - 1) % BOARD_I2C_WRITES];
    // Wipes the slot's previous message, whose tail would otherwise remain behind a shorter one.
    memset(&w, 0, sizeof(w));
    w.u64Seq = u64Seq;
    w.s32Pid = getpid();
    w.u8Bus = UInt8(i_u32Bus);
    w.u8Addr = i_u8Addr;
    w.u8Status = UInt8(i_eStatus);
    // The full length, even when fewer bytes are kept below; Format detects a cut message by the
    // difference.
    w.u32Len = i_u32Len;
    snprintf(w.szPath, sizeof(w.szPath), "%s", i_strPath.c_str());
    if (i_pData)
        memcpy(w.au8Data, i_pData, std::min<UInt32>(i_u32Len, BOARD_I2C_LOG_BYTES));
}

std::vector<CI2cWriteLog::T_Entry> CI2cWriteLog::Entries(CBoardFile& io_objBoard, SInt32 i_s32Bus)
{
    std::vector<T_Entry> vecOut;
    CBoardLockGuard objGuard(io_objBoard);
    const T_BoardFileHeader* pHeader = io_objBoard.Header();
    UInt64 u64Last = pHeader->u64I2cWriteSeq;
    // With a ring of R slots and last number R + 5, the walk starts at 6 and covers exactly R
    // numbers.
    UInt64 u64First = u64Last > BOARD_I2C_WRITES ? u64Last - BOARD_I2C_WRITES + 1 : 1;
    for (UInt64 u64Seq = u64First; u64Seq <= u64Last; ++u64Seq) {
        const T_BoardI2cWrite& w = pHeader->aI2cWrites[(u64Seq - 1) % BOARD_I2C_WRITES];
        // A cleared slot holds 0 and so matches no number in the walk.
        if (w.u64Seq != u64Seq || (i_s32Bus >= 0 && w.u8Bus != UInt32(i_s32Bus)))
            continue;
        T_Entry st;
        st.u64Seq = w.u64Seq;
        st.s32Pid = w.s32Pid;
        st.u32Bus = w.u8Bus;
        st.strPath.assign(w.szPath, strnlen(w.szPath, sizeof(w.szPath)));
        st.u8Addr = w.u8Addr;
        st.eStatus = E_Status(w.u8Status);
        st.u32Len = w.u32Len;
        st.vecData.assign(w.au8Data, w.au8Data + std::min<UInt32>(w.u32Len, BOARD_I2C_LOG_BYTES));
        vecOut.push_back(st);
    }
    return vecOut;
}

// Leaves the counter alone: the next entry gets a fresh number, and Entries passes over the zeroed
// slots.
void CI2cWriteLog::Clear(CBoardFile& io_objBoard)
{
    CBoardLockGuard objGuard(io_objBoard);
    for (T_BoardI2cWrite& w : io_objBoard.Header()->aI2cWrites)
        w.u64Seq = 0;
}

std::string CI2cWriteLog::Format(const T_Entry& i_stEntry)
{
    char szHead[96];
    snprintf(szHead, sizeof(szHead), "%llu pid %d bus %u %s 0x%02x W", (unsigned long long)i_stEntry.u64Seq,
             i_stEntry.s32Pid, i_stEntry.u32Bus, i_stEntry.strPath.empty() ? "-" : i_stEntry.strPath.c_str(),
             i_stEntry.u8Addr);
    std::string strLine = szHead;
    for (UInt8 u8 : i_stEntry.vecData) {
        char szByte[4];
        snprintf(szByte, sizeof(szByte), " %02x", u8);
        strLine += szByte;
    }
    if (i_stEntry.u32Len > i_stEntry.vecData.size())
        strLine += " ...";
    if (i_stEntry.eStatus == WRITE_NAKED)
        strLine += " NAK";
    else if (i_stEntry.eStatus == WRITE_FAILED)
        strLine += " FAIL";
    return strLine;
}
