// CTXBackupInfo: the table of master and backup transmitters, from
// "/usr/local/etc/enc_backup_info.xml":
//
//   <enc-backup-info>
//     <group><node>MASTER-MAC</node><node>BACKUP-MAC</node></group>
//     ...
//   </enc-backup-info>
//
// Each MAC text (12 hexadecimal digits, in the form of a source list entry,
// e.g. "TX-0011AABB2233:3") stands for the group of that transmitter's video
// stream, 224.(16 | low nibble of MAC byte 4).(byte 5).(byte 6). A pair is
// entered both ways, so the partner of a master is its backup and the other
// way round. The stream receivers ask for the partner when they re-open.
#ifndef DECODER_TXBACKUPINFO_H
#define DECODER_TXBACKUPINFO_H

#include <map>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

#define ENC_BACKUP_INFO_PATH "/usr/local/etc/enc_backup_info.xml"

class CTXBackupInfo
{
public:
    // Replaces the table with the file's pairs, in document order; a later
    // pair overwrites an earlier one for the same address. A group without a
    // second node or a text is skipped; a MAC text that gives no group ends
    // loading, keeping the pairs entered so far. A missing or malformed
    // file leaves the table empty.
    static void LoadConfig(const char* i_pszPath = ENC_BACKUP_INFO_PATH);
    // Partner of the host-order address, or the address itself.
    static UInt32 GetBackupIp(UInt32 i_u32Addr);

    static std::map<UInt32, UInt32> m_mapBackupMap;
    static CMutex m_objBackupMapMutes;
};

#endif
