// Growable byte buffer of the senders and receivers: one frame (or one
// picture) is gathered here before it is handed on.
#ifndef COMMON_DYNAMICBUF_H
#define COMMON_DYNAMICBUF_H

#include "baselib/ostypes.h"

struct T_DynamicBuf {
    enum : UInt32 {
        GROW_STEP = 0x80000, // 512 KiB: the first size and every growth step
        MAX_LEN = 0x500000,  // 5 MiB: appends beyond it are refused
    };

    char szName[128]; // label of the growth message
    UInt8* pu8Data;
    UInt32 u32Capacity;
    UInt32 u32Length;

    explicit T_DynamicBuf(const char* i_pszName);
    ~T_DynamicBuf();
    T_DynamicBuf(const T_DynamicBuf&) = delete;
    T_DynamicBuf& operator=(const T_DynamicBuf&) = delete;

    // Appends when the result stays within MAX_LEN; otherwise nothing is
    // appended and false is returned (the caller decides what the loss means).
    Bool Append(const UInt8* i_pu8Data, UInt32 i_u32Len);
    // Drops n bytes from the front; n beyond the length is a fatal error.
    void RemoveData(UInt32 i_u32Len);
    void Clear() { u32Length = 0; }
};

#endif
