// Fuzzes the IP decoder's local event callback: each input is one event
// text (cut at its first NUL and at the event port's 4096 bytes, as the
// event task hands it on) given to ipdecoder::EventCallback against the
// program's controller (g_objDecoder, output HDMI, media set up on the
// stand-in, its thread not running so the event bits stay to be read).
// Before each text the parameter file holds one of two sets of forced
// formats and colour space, chosen by the text's length.
// What must hold: the event bits are those of a plain reading of the
// vocabulary (whole texts in any letter case, "e_reconnect:" anywhere), the
// re-output bits follow the "last" copies compared without case, and a
// reconnect text is stored whole.
//
// The harness runs in a private mount namespace with its own
// "/usr/local" and "/var" (the callback reads and writes the settings and
// status files there), so it needs to run as root, as the sandboxed tests
// do. The vocabulary is its dictionary (ipdecoder.dict beside this file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp.h"

#include "common/programstart.h"

#include "boardfile.h"
#include "decoder.h"
#include "ipdecoderapp.h"
#include "ipdecoderparamdefaults.h"

using ipdecoder::CDecoder;
using ipdecoder::g_objDecoder;

namespace {

std::string Lower(std::string i_str)
{
    for (char& c : i_str)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return i_str;
}

void Check(bool i_bOk, const char* i_pszWhat)
{
    if (!i_bOk) {
        fprintf(stderr, "check failed: %s\n", i_pszWhat);
        abort();
    }
}

// mount(2) itself: the board stand-in wraps the library call.
void MountTmpfs(const char* i_pszAt)
{
    Check(syscall(SYS_mount, "none", i_pszAt, "tmpfs", 0, nullptr) == 0, i_pszAt);
}

struct T_Set {
    const char* apszFmt[5]; // hdmi, dvi, vga, ypbpr, cvbs
    const char* pszCS;
};
const char* const FMT_KEYS[5] = {"hdmi_fource_output_format", "dvi_fource_output_format", "vga_fource_output_format",
                                 "ypbpr_fource_output_format", "cvbs_fource_output_format"};
// The second set changes some formats, one only in letter case.
const T_Set SETS[2] = {{{"AUTO", "AUTO", "AUTO", "1080P", "NTSC"}, "auto"},
                       {{"720P_60", "AUTO", "auto", "720P_50", "PAL"}, "RGB"}};

// The model's "last" copies.
std::string s_astrLast[5];
std::string s_strLastCS;

void WriteSet(const T_Set& i_stSet)
{
    CXmlParamFile objFile(KIV_PARAM_FILE);
    objFile.Load();
    for (int i = 0; i < 5; ++i)
        objFile.SetParam("CHANNEL_1", FMT_KEYS[i], "string", i_stSet.apszFmt[i]);
    objFile.SetParam("CHANNEL_1", "fource_output_color_space", "string", i_stSet.pszCS);
    Check(objFile.Save() == 0, "parameter file saved");
}

// Output i's re-output event against the model: changed or not, and the
// copies refreshed.
bool Reoutput(int i_s32Out, const T_Set& i_stSet)
{
    const bool bChanged =
        Lower(i_stSet.apszFmt[i_s32Out]) != Lower(s_astrLast[i_s32Out]) || Lower(i_stSet.pszCS) != Lower(s_strLastCS);
    s_astrLast[i_s32Out] = i_stSet.apszFmt[i_s32Out];
    s_strLastCS = i_stSet.pszCS;
    return bChanged;
}

UInt32 ExpectedBits(const std::string& i_strText, const T_Set& i_stSet)
{
    const std::string s = Lower(i_strText);
    if (s.find("e_reconnect:") != std::string::npos)
        return CDecoder::EVENT_RECONNECT;
    static const std::map<std::string, UInt32> PLAIN = {
        {"e_reconnect", CDecoder::EVENT_RECONNECT},     {"e_reload", CDecoder::EVENT_RECONNECT},
        {"e_png_overlay", CDecoder::EVENT_PNG_OVERLAY}, {"e_open_osd", CDecoder::EVENT_OSD_ON},
        {"e_close_osd", CDecoder::EVENT_OSD_OFF},       {"e_adjust_dec_mode", CDecoder::EVENT_RESTART},
        {"e_vw_change", CDecoder::EVENT_VW_CHANGE}};
    auto it = PLAIN.find(s);
    if (it != PLAIN.end())
        return it->second;
    static const struct {
        const char* pszText;
        int s32Out;
        UInt32 u32Bit;
    } REOUTPUT[] = {
        {"e_reoutput_hdmi", 0, CDecoder::EVENT_HDMI_REOUTPUT},   {"e_reselect", 0, CDecoder::EVENT_HDMI_REOUTPUT},
        {"e_reoutput_dvi", 1, CDecoder::EVENT_DVI_REOUTPUT},     {"e_reoutput_vga", 2, CDecoder::EVENT_VGA_REOUTPUT},
        {"e_reoutput_ypbpr", 3, CDecoder::EVENT_YPBPR_REOUTPUT}, {"e_reoutput_cvbs", 4, CDecoder::EVENT_CVBS_REOUTPUT}};
    for (const auto& r : REOUTPUT) {
        if (s == r.pszText)
            return Reoutput(r.s32Out, i_stSet) || s == "e_reselect" ? r.u32Bit : 0;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* io_pArgc, char*** io_pArgv)
{
    // The vocabulary as the dictionary, unless one is given.
    static std::string s_strDict =
        "-dict=" + std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/ipdecoder.dict";
    bool bDict = false;
    for (int i = 1; i < *io_pArgc; ++i)
        bDict = bDict || strncmp((*io_pArgv)[i], "-dict=", 6) == 0;
    if (!bDict) {
        static char** s_ppArgv = new char*[*io_pArgc + 2];
        for (int i = 0; i < *io_pArgc; ++i)
            s_ppArgv[i] = (*io_pArgv)[i];
        s_ppArgv[(*io_pArgc)++] = &s_strDict[0];
        s_ppArgv[*io_pArgc] = nullptr;
        *io_pArgv = s_ppArgv;
    }

    // Private settings and status folders, and a private "/dev" with the
    // board's nodes (plain files the stand-in answers for) and the
    // machine's null and random devices.
    Check(unshare(CLONE_NEWNS) == 0, "a private mount namespace (run as root)");
    Check(syscall(SYS_mount, "none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
    MountTmpfs("/usr/local");
    MountTmpfs("/var");
    Check(mkdir("/usr/local/etc", 0755) == 0 && mkdir("/var/tmpfs", 0755) == 0 && mkdir("/var/hostdev", 0755) == 0,
          "folders");
    Check(syscall(SYS_mount, "/dev", "/var/hostdev", nullptr, MS_BIND, nullptr) == 0, "the machine's /dev kept");
    MountTmpfs("/dev");
    for (const char* pszNode : {"null", "zero", "random", "urandom"}) {
        const std::string strAt = std::string("/dev/") + pszNode;
        FILE* pFile = fopen(strAt.c_str(), "w");
        Check(pFile != nullptr, "node made");
        fclose(pFile);
        Check(syscall(SYS_mount, ("/var/hostdev/" + std::string(pszNode)).c_str(), strAt.c_str(), nullptr, MS_BIND,
                      nullptr) == 0,
              "node bound");
    }
    for (const char* pszNode : {"i2c-0", "i2c-1", "fb0", "fb1", "fb3", "cec"}) {
        FILE* pFile = fopen((std::string("/dev/") + pszNode).c_str(), "w");
        Check(pFile != nullptr, "board node made");
        fclose(pFile);
    }

    // The callback prints its signal lines.
    Check(freopen("/dev/null", "w", stdout) != nullptr, "stdout");
    CBoardFile::Instance().SetKind("ipdecoder");
    WriteSet(SETS[0]);
    // The settings as the program's start-up loads them.
    Check(LoadProgramParams(IPDECODER_PARAM_DEFAULTS), "parameter file");
    Check(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1), "media system");
    g_objDecoder.SetOutputType(CDecoder::OUTPUT_HDMI);
    ipdecoder::RecordForcedFormats();
    for (int i = 0; i < 5; ++i)
        s_astrLast[i] = SETS[0].apszFmt[i];
    s_strLastCS = SETS[0].pszCS;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_nSize)
{
    if (i_nSize > 4096)
        return 0;
    const std::string strText = std::string(reinterpret_cast<const char*>(i_pu8Data), i_nSize).c_str();
    const T_Set& stSet = SETS[strText.size() % 2];
    WriteSet(stSet);
    (void)g_objDecoder.FetchEvents();

    ipdecoder::EventCallback(strText.c_str());
    const UInt32 u32Want = ExpectedBits(strText, stSet);
    Check(g_objDecoder.FetchEvents() == u32Want, "event bits");
    if (Lower(strText).find("e_reconnect:") != std::string::npos) {
        CMutexGuard objGuard(&g_objDecoder.m_objSwitchOptMutex);
        Check(g_objDecoder.m_strSwitchOpt == strText, "switch text stored whole");
    }
    return 0;
}
