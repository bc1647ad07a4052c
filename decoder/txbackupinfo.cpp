/*
 * Maps the video group address of one transmitter to that of its partner, both ways, from an XML
 * list of node pairs. LoadConfig turns the MAC text of each node into a group address and fills a
 * static map; GetBackupIp looks addresses up in it. Both hold the same static mutex, so a lookup
 * waits for a running reload and never sees a half-filled map.
 */
#include "decoder/txbackupinfo.h"

#include <tinyxml2.h>

#include "baselib/mutexguard.h"
#include "baselib/netutils.h"
#include "baselib/socketutils.h"
#include "baselib/xmlparamfile.h"

std::map<UInt32, UInt32> CTXBackupInfo::m_mapBackupMap;
CMutex CTXBackupInfo::m_objBackupMapMutes;

namespace {

// Video stream group of a transmitter, host order; 0 when the text holds no
// MAC.
UInt32 MacToGroup(const char* i_pszMac)
{
    char aszAddr[1][16] = {{0}};
    char aszMac[1][13] = {{0}};
    if (make_multicast_ips(i_pszMac, aszAddr, aszMac, 1, 1) != 1 || aszAddr[0][0] == '\0')
        return 0;
    return CSocketUtils::ConvertStringToAddr(aszAddr[0]);
}

} // namespace

void CTXBackupInfo::LoadConfig(const char* i_pszPath)
{
    // The old pairs go before the file is read: after a missing or unreadable file the map is
    // empty and GetBackupIp gives each address back unchanged.
    CMutexGuard objGuard(&m_objBackupMapMutes);
    m_mapBackupMap.clear();
    tinyxml2::XMLDocument objDoc;
    if (i_pszPath == nullptr || LoadXmlFile(i_pszPath, &objDoc) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* pRoot = objDoc.FirstChildElement("enc-backup-info");
    if (pRoot == nullptr)
        return;
    for (const tinyxml2::XMLElement* pGroup = pRoot->FirstChildElement("group"); pGroup != nullptr;
         pGroup = pGroup->NextSiblingElement("group")) {
        const tinyxml2::XMLElement* pMaster = pGroup->FirstChildElement("node");
        // Only the first two nodes of a group count; a group with fewer, or with an empty one, is
        // skipped.
        const tinyxml2::XMLElement* pBackup = pMaster ? pMaster->NextSiblingElement("node") : nullptr;
        if (pBackup == nullptr || pMaster->GetText() == nullptr || pBackup->GetText() == nullptr)
            continue;
        const UInt32 u32Master = MacToGroup(pMaster->GetText());
        const UInt32 u32Backup = MacToGroup(pBackup->GetText());
        if (u32Master == 0 || u32Backup == 0)
            return;
        // Stored both ways, so either partner finds the other. An address named again in a later
        // group takes the later partner.
        m_mapBackupMap[u32Master] = u32Backup;
        m_mapBackupMap[u32Backup] = u32Master;
    }
}

UInt32 CTXBackupInfo::GetBackupIp(UInt32 i_u32Addr)
{
    CMutexGuard objGuard(&m_objBackupMapMutes);
    std::map<UInt32, UInt32>::const_iterator it = m_mapBackupMap.find(i_u32Addr);
    return it != m_mapBackupMap.end() ? it->second : i_u32Addr;
}
