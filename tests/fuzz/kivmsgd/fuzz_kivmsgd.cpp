// One request to the management daemon's message objects. The input is up
// to six sections separated by the byte 0x1E:
//   datagram, host name file, status file, HDMI monitor file, version file,
//   VGA monitor file
// A missing section leaves that file absent. The files live in a private
// folder, a tmpfs of our own when we may mount one (the status file is
// synced on every save, which a disk makes slow); the EEPROM's bus does not
// exist there, so its values stay empty.
// Every reply must be framed as the protocol says.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "../fuzzquiet.h"
#include "infosources.h"
#include "kivmsg.h"

namespace {
std::string s_strDir;
std::string s_astrPaths[6];

void Put(const std::string& i_strPath, const std::string* i_pstrContent)
{
    if (!i_pstrContent) {
        unlink(i_strPath.c_str());
        return;
    }
    FILE* pFile = fopen(i_strPath.c_str(), "wb");
    if (!pFile)
        abort();
    fwrite(i_pstrContent->data(), 1, i_pstrContent->size(), pFile);
    fclose(pFile);
}

void RemoveDir()
{
    for (int i = 1; i < 6; ++i)
        unlink(s_astrPaths[i].c_str());
    umount2(s_strDir.c_str(), MNT_DETACH);
    rmdir(s_strDir.c_str());
}

UInt32 Word(const char* i_p)
{
    UInt32 u32;
    memcpy(&u32, i_p, 4);
    return ntohl(u32);
}

// The reply's header and fields must account for every byte.
void CheckReply(CKIVMSG& i_objMsg)
{
    const char* p = i_objMsg.GetRspMsg();
    UInt32 u32Len = i_objMsg.GetRspMsgLen();
    if (!p || u32Len < 28 || Word(p) != u32Len || Word(p + 4) != i_objMsg.MsgHead().u32CommandID + 0x1000)
        abort();
    UInt32 u32Pos = 24, u32Fields = 0;
    bool bCount = i_objMsg.MsgHead().u32CommandID == 0x1121;
    while (u32Pos < u32Len) {
        if (bCount && u32Fields == 5) {
            ++u32Pos;
            bCount = false;
            continue;
        }
        if (u32Pos + 4 > u32Len)
            abort();
        UInt32 u32Field = Word(p + u32Pos);
        if (u32Field < 4 || u32Field > u32Len - u32Pos)
            abort();
        u32Pos += u32Field;
        ++u32Fields;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* io_pArgc, char*** io_pppArgv)
{
    char szDir[] = "/tmp/kivmsgdfuzz.XXXXXX";
    if (!mkdtemp(szDir))
        abort();
    s_strDir = szDir;
    // A mount namespace of our own keeps the tmpfs away from the machine.
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        mount("tmpfs", szDir, "tmpfs", 0, "size=64m");
    atexit(RemoveDir);
    const char* apszNames[6] = {"", "hostname", "device_info.xml", "monitor_info", "version", "monitor_info_vga"};
    for (int i = 1; i < 6; ++i)
        s_astrPaths[i] = s_strDir + "/" + apszNames[i];
    static std::string s_strDvi = s_strDir + "/monitor_info_dvi";
    static std::string s_strNoBus = s_strDir + "/no-i2c";
    g_stInfoPaths.pszHostname = s_astrPaths[1].c_str();
    g_stInfoPaths.pszStatusFile = s_astrPaths[2].c_str();
    g_stInfoPaths.pszMonitorHdmi = s_astrPaths[3].c_str();
    g_stInfoPaths.pszVersion = s_astrPaths[4].c_str();
    g_stInfoPaths.pszMonitorVga = s_astrPaths[5].c_str();
    g_stInfoPaths.pszMonitorDvi = s_strDvi.c_str();
    g_stInfoPaths.pszI2cBus = s_strNoBus.c_str();

    // The daemon's progress lines and documents would drown the fuzzer's
    // report: keep only libFuzzer's and the sanitizers' output.
    QuietCodeUnderTest(io_pArgc, io_pppArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_u32Size)
{
    std::vector<std::string> vecParts(1);
    for (size_t i = 0; i < i_u32Size; ++i) {
        if (i_pData[i] == 0x1E && vecParts.size() < 6)
            vecParts.emplace_back();
        else
            vecParts.back().push_back(char(i_pData[i]));
    }
    for (int i = 1; i < 6; ++i)
        Put(s_astrPaths[i], i < int(vecParts.size()) ? &vecParts[i] : nullptr);

    // As the daemon receives it: at most 4096 bytes in a buffer of that size.
    std::vector<char> vecBuf(4096);
    size_t u32Len = std::min(vecParts[0].size(), vecBuf.size());
    memcpy(vecBuf.data(), vecParts[0].data(), u32Len);
    CKIVMSG* pMsg = CreateMsgObject(vecBuf.data(), unsigned(u32Len));
    if (pMsg) {
        pMsg->HandleMsg(vecBuf.data(), unsigned(u32Len));
        CheckReply(*pMsg);
        delete pMsg;
    }
    return 0;
}
