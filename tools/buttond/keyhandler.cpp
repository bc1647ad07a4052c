/*
 * Turns raw reads from the key device into input-select commands. ReadKeys drains the descriptor
 * one buffer at a time, HandleKeyCodes cuts each buffer into 32-bit codes, and KeyInputName
 * decides which codes lead to a command. The runner is passed down unchanged, and its result is
 * not used.
 */
#include "keyhandler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

const char* KeyInputName(UInt32 i_u32Code)
{
    switch (i_u32Code) {
    case 21:
    case 66: return "HDMI";
    case 22:
    case 45:
    case 64: return "VGA";
    case 46: return "HDMI4";
    case 47: return "HDMI3";
    case 48: return "HDMI2";
    case 49: return "HDMI1";
    default: return nullptr;
    }
}

UInt32 HandleKeyCodes(const UInt8* i_pu8Data, UInt32 i_u32Len, int (*i_pfnRun)(const char*))
{
    UInt32 u32Run = 0;
    // With 10 bytes the codes at 0 and 4 are handled and the loop ends at 8, since 8 + 4 exceeds
    // 10.
    for (UInt32 i = 0; i + sizeof(UInt32) <= i_u32Len; i += sizeof(UInt32)) {
        UInt32 u32Code;
        memcpy(&u32Code, i_pu8Data + i, sizeof(u32Code));
        const char* pszName = KeyInputName(u32Code);
        if (!pszName)
            continue;
        char szCommand[1024];
        snprintf(szCommand, sizeof(szCommand), KEY_SELECT_COMMAND, pszName);
        i_pfnRun(szCommand);
        printf("got key [%s] pressed.\n", pszName);
        ++u32Run;
    }
    return u32Run;
}

void ReadKeys(int i_s32Fd, int (*i_pfnRun)(const char*))
{
    for (;;) {
        UInt8 au8Buf[KEY_READ_SIZE];
        memset(au8Buf, 0, sizeof(au8Buf));
        ssize_t s32Len = read(i_s32Fd, au8Buf, sizeof(au8Buf));
        // A signal can interrupt the read before data arrives, so it is tried again.
        if (s32Len < 0 && errno == EINTR)
            continue;
        if (s32Len < 0 && errno != EAGAIN)
            fprintf(stderr, "ERROR: read failed: %d(%s)\n", errno, strerror(errno));
        // 0: the device has no writer (the sandbox's FIFO between key presses).
        if (s32Len <= 0)
            return;
        HandleKeyCodes(au8Buf, UInt32(s32Len), i_pfnRun);
    }
}
