// libFuzzer target: the recording-name parser over any byte string (file
// names on a USB disk are outside input), and the formatter round trip: a
// number and picture size taken from the input, formatted and parsed back,
// give the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recorder/recfilename.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_u32Size)
{
    // A folder entry's name ends at its first NUL, as readdir gives it.
    std::string strName(reinterpret_cast<const char*>(i_pu8Data), i_u32Size);
    T_RecFileName stName;
    if (ParseRecFileName(strName.c_str(), &stName)) {
        if (strlen(stName.szWidth) == 0 || strlen(stName.szWidth) >= REC_NAME_FIELD_SIZE ||
            strlen(stName.szHeight) == 0 || strlen(stName.szHeight) >= REC_NAME_FIELD_SIZE ||
            strchr(stName.szWidth, 'x') != nullptr || strchr(stName.szHeight, '.') != nullptr)
            abort();
    }

    if (i_u32Size >= 16) {
        UInt64 u64Seq;
        UInt32 u32Width, u32Height;
        memcpy(&u64Seq, i_pu8Data, 8);
        memcpy(&u32Width, i_pu8Data + 8, 4);
        memcpy(&u32Height, i_pu8Data + 12, 4);
        // A short buffer must refuse the name whole, never cut it.
        char szPath[96];
        UInt32 u32Room = 1 + i_pu8Data[0] % sizeof szPath;
        if (!FormatRecFileName(szPath, u32Room, "/mnt/020000000001_REC/", u64Seq, u32Width, u32Height)) {
            if (szPath[0] != '\0')
                abort();
            u32Room = sizeof szPath;
            if (!FormatRecFileName(szPath, u32Room, "/mnt/020000000001_REC/", u64Seq, u32Width, u32Height))
                abort(); // the longest name fits in 96 bytes
        }
        const char* pszFile = strrchr(szPath, '/') + 1;
        char szWidth[16], szHeight[16];
        snprintf(szWidth, sizeof szWidth, "%u", u32Width);
        snprintf(szHeight, sizeof szHeight, "%u", u32Height);
        if (!ParseRecFileName(pszFile, &stName) || stName.u64Seq != u64Seq || strcmp(stName.szWidth, szWidth) != 0 ||
            strcmp(stName.szHeight, szHeight) != 0)
            abort();
    }
    return 0;
}
