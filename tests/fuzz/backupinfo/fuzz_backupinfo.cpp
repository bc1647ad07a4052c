// Fuzzes the master/backup transmitter file: any content, written to a file
// and loaded as the decoders load "/usr/local/etc/enc_backup_info.xml".
// What must hold: loading never fails the process, and every table entry
// pairs two groups of the MAC-derived range 224.16.0.0 to 224.31.255.255
// whose partner lookups answer from the table; any other address is its
// own partner.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "decoder/txbackupinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    static const std::string s_strPath = "/tmp/fuzz_backupinfo." + std::to_string(getpid()) + ".xml";
    FILE* pFile = fopen(s_strPath.c_str(), "wb");
    if (pFile == nullptr)
        abort();
    if (i_uSize > 0 && fwrite(i_pData, 1, i_uSize, pFile) != i_uSize)
        abort();
    fclose(pFile);
    CTXBackupInfo::LoadConfig(s_strPath.c_str());
    unlink(s_strPath.c_str());

    for (const auto& stEntry : CTXBackupInfo::m_mapBackupMap) {
        for (UInt32 u32Addr : {stEntry.first, stEntry.second}) {
            if ((u32Addr >> 20) != 0xE01)
                abort();
        }
        if (CTXBackupInfo::GetBackupIp(stEntry.first) != stEntry.second)
            abort();
    }
    if (CTXBackupInfo::GetBackupIp(0xEF010101) != 0xEF010101)
        abort();
    return 0;
}
