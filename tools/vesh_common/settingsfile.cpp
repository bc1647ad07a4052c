/*
 * Reads and writes the serial-over-IP settings as text parameters of one XML file. GetValueText
 * and SetXmlString each build a CXmlAccess, which takes the process mutex, loads the file and
 * settles whether the file or the copy in memory is used; the typed getters and setters only
 * convert around these two. The UART functions go key by key through kSerialKeys, so one call is a
 * series of separate accesses, and another thread or process can change the file between two keys.
 */
#include "veshcommon/settingsfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/xmlparamfile.h"

#include "veshcommon/veshmsg.h"

const char* const g_pszVeshXmlPath = "/usr/local/etc/veshserver.xml";
CMutex& g_XmlFileMutex = *new CMutex;

namespace {
const UInt32 kValueBufSize = 512;
const UInt32 kMaxIPv4TextLen = 16;

const char kTypeUInt[] = "unsigned int";
const char kTypeChar[] = "char";
const char kTypeString[] = "string";

// The settings while the file does not load (does not parse, cannot be
// opened): the defaults at first, then what this process sets, never saved.
// A file with one fault still holds the feedback address and the line
// settings, which a save of the defaults would lose for good; it stays as it
// is for a person to mend. Guarded by g_XmlFileMutex.
CXmlParamFile* s_pInMemory = nullptr;

// Holds the process mutex and the loaded file for one access.
class CXmlAccess
{
public:
    CXmlAccess() : m_objGuard(&g_XmlFileMutex), m_objFile(g_pszVeshXmlPath)
    {
        SInt32 s32Load = m_objFile.Load();
        // A load result of 0 does not yet mean that the text parsed, so ParseFailed is asked as
        // well.
        if (s32Load == 0 && !m_objFile.ParseFailed()) {
            if (s_pInMemory != nullptr) {
                LOG_INFO("%s loads again, its settings apply", g_pszVeshXmlPath);
                // Values set in memory in the meantime are dropped here, not merged into the file.
                delete s_pInMemory;
                s_pInMemory = nullptr;
            }
            return;
        }
        // Logged once, when the settings move to memory.
        if (s_pInMemory == nullptr) {
            LOG_ERROR("######%s does not load <%s>: running on default settings in memory, the file is kept as it is",
                      g_pszVeshXmlPath, s32Load != 0 ? GetXmlErrorStr(s32Load) : "not valid XML");
            s_pInMemory = new CXmlParamFile(nullptr); // no path: never loaded or saved
        }
    }
    // The reference holds only as long as this object: m_objFile goes with it, and a later access
    // may delete the copy in memory once the mutex is free.
    CXmlParamFile& Settings() { return s_pInMemory != nullptr ? *s_pInMemory : m_objFile; }
    // A change goes to the file, or stays in memory while the file does not load.
    void Save()
    {
        if (s_pInMemory != nullptr)
            return;
        SInt32 s32Saved = m_objFile.Save();
        if (s32Saved != 0)
            LOG_ERROR("######Save the xml failed: <%s>", GetXmlErrorStr(s32Saved));
    }

private:
    CMutexGuard m_objGuard; // taken first, released last
    CXmlParamFile m_objFile;
};

// Taking the array by reference fixes its size at compile time, so the size passed to GetParam
// matches the buffer. The text is copied out before the mutex is released on return.
SInt32 GetValueText(const char* i_pszGroup, const char* i_pszKey, char (&o_szValue)[kValueBufSize])
{
    CXmlAccess objAccess;
    if (!objAccess.Settings().GetParam(i_pszGroup, i_pszKey, o_szValue, kValueBufSize)) {
        LOG_WARN("there is no such parameter: IPADDR <ip>");
        return -1;
    }
    LOG_DEBUG("GOT the value: <%s>", o_szValue);
    return 0;
}

// One row for each SERIAL key. GetUartFromXml and SetUartToXml address the values by row number,
// so inserting or moving a row means changing both of them.
struct T_SerialKey {
    const char* pszKey;
    const char* pszType;
    const char* pszDefault;
};

// In the order they are read and written.
const T_SerialKey kSerialKeys[] = {
    {"baudrate", kTypeUInt, "115200"},
    {"databit", kTypeUInt, "8"},
    {"parity", kTypeChar, "n"},
    {"stopbit", kTypeUInt, "1"},
    {"return", kTypeUInt, "0"},
    {"enter", kTypeUInt, "0"},
    {"hex", kTypeUInt, "1"},
    {"dtrdsr", kTypeUInt, "0"},
    {"rtscts", kTypeUInt, "0"},
    {"time", kTypeUInt, "1"},
    {"uartport", kTypeString, "/dev/ttyS0"},
};
const char kSerial[] = "SERIAL";

// One SERIAL key as text, its default (written back) when missing.
std::string ReadSerialKey(const T_SerialKey& i_stKey)
{
    std::string strValue;
    if (GetXmlString(kSerial, i_stKey.pszKey, &strValue) == 0)
        return strValue;
    // The failed get has already released the mutex, so the set below can take it afresh. Its
    // result is ignored because the default is returned either way.
    LOG_ERROR("######Read xml <SERIAL> <%s> fail", i_stKey.pszKey);
    (void)SetXmlString(kSerial, i_stKey.pszKey, i_stKey.pszType, i_stKey.pszDefault);
    return i_stKey.pszDefault;
}

UInt32 ToUInt(const std::string& i_strText)
{
    // Text without digits gives 0, and "8 bits" gives 8.
    return static_cast<UInt32>(std::strtoul(i_strText.c_str(), nullptr, 10));
}
} // namespace

SInt32 GetXmlString(const char* i_pszGroup, const char* i_pszKey, std::string* o_pstrValue)
{
    char szValue[kValueBufSize];
    SInt32 s32Result = GetValueText(i_pszGroup, i_pszKey, szValue);
    // The output is written on success only, so a caller's preset value survives a missing key.
    // The numeric and character getters keep the same rule.
    if (s32Result == 0)
        *o_pstrValue = szValue;
    return s32Result;
}

SInt32 GetXmlUShort(const char* i_pszGroup, const char* i_pszKey, UInt16* o_pu16Value)
{
    UInt32 u32Value = 0;
    SInt32 s32Result = GetXmlUInt(i_pszGroup, i_pszKey, &u32Value);
    // Only the low 16 bits are kept: 65546 gives 10.
    if (s32Result == 0)
        *o_pu16Value = static_cast<UInt16>(u32Value);
    return s32Result;
}

SInt32 GetXmlUInt(const char* i_pszGroup, const char* i_pszKey, UInt32* o_pu32Value)
{
    std::string strValue;
    SInt32 s32Result = GetXmlString(i_pszGroup, i_pszKey, &strValue);
    if (s32Result == 0)
        *o_pu32Value = ToUInt(strValue);
    return s32Result;
}

SInt32 GetXmlChar(const char* i_pszGroup, const char* i_pszKey, char* o_pcValue)
{
    std::string strValue;
    SInt32 s32Result = GetXmlString(i_pszGroup, i_pszKey, &strValue);
    // Only the first character counts, so "none" gives 'n'.
    if (s32Result == 0)
        *o_pcValue = strValue[0];
    return s32Result;
}

SInt32 SetXmlString(const char* i_pszGroup, const char* i_pszKey, const char* i_pszType, const char* i_pszValue)
{
    CXmlAccess objAccess;
    if (objAccess.Settings().SetParam(i_pszGroup, i_pszKey, i_pszType, i_pszValue))
        LOG_DEBUG("Set the value: <%s>", i_pszValue);
    else
        LOG_WARN("Set the parameter failed: <%s> <%s>", i_pszGroup, i_pszKey);
    // This runs after a refused SetParam too, and leaves the file alone while the settings live in
    // memory.
    objAccess.Save();
    return 0;
}

SInt32 SetXmlUInt(const char* i_pszGroup, const char* i_pszKey, const char* i_pszType, UInt32 i_u32Value)
{
    // The largest 32-bit value, 4294967295, has 10 digits and fits with its terminating zero.
    char szValue[16];
    std::snprintf(szValue, sizeof(szValue), "%u", i_u32Value);
    return SetXmlString(i_pszGroup, i_pszKey, i_pszType, szValue);
}

SInt32 SetXmlChar(const char* i_pszGroup, const char* i_pszKey, const char* i_pszType, char i_cValue)
{
    char szValue[2] = {i_cValue, '\0'};
    return SetXmlString(i_pszGroup, i_pszKey, i_pszType, szValue);
}

SInt32 GetUartFromXml(T_UartCfg* o_pCfg)
{
    // All keys are first read as text in table order, then converted by index. A key that was
    // missing already holds its default here, so the conversions need no error path.
    std::string astrValues[sizeof(kSerialKeys) / sizeof(kSerialKeys[0])];
    for (size_t i = 0; i < sizeof(kSerialKeys) / sizeof(kSerialKeys[0]); ++i)
        astrValues[i] = ReadSerialKey(kSerialKeys[i]);
    o_pCfg->Baudrate = ToUInt(astrValues[0]);
    o_pCfg->DataBit = ToUInt(astrValues[1]);
    o_pCfg->CRMode = astrValues[2].empty() ? '\0' : astrValues[2][0];
    o_pCfg->StopBit = ToUInt(astrValues[3]);
    o_pCfg->NeedReturn = ToUInt(astrValues[4]);
    o_pCfg->NeedEnter = ToUInt(astrValues[5]);
    o_pCfg->HexMode = ToUInt(astrValues[6]);
    o_pCfg->DtrDsr = ToUInt(astrValues[7]);
    o_pCfg->RtsCts = ToUInt(astrValues[8]);
    o_pCfg->Time = ToUInt(astrValues[9]);
    o_pCfg->UartPort = astrValues[10];
    return 0;
}

SInt32 SetUartToXml(const CVeshMsg& i_objMsg)
{
    // Indexed like kSerialKeys. The 0 at index 2 only keeps the place of the parity letter, and
    // the list ends at index 9 because index 10 is the device path; the loop stores both through
    // their own setters.
    const UInt32 au32Values[] = {i_objMsg.Baudrate, i_objMsg.DataBit,    0,
                                 i_objMsg.StopBit,  i_objMsg.NeedReturn, i_objMsg.NeedEnter,
                                 i_objMsg.HexMode,  i_objMsg.DtrDsr,     i_objMsg.RtsCts,
                                 i_objMsg.Time};
    // Each key is a load and save of its own, so a process that ends midway leaves the earlier
    // keys stored and the later ones as they were.
    for (size_t i = 0; i < sizeof(kSerialKeys) / sizeof(kSerialKeys[0]); ++i) {
        const T_SerialKey& stKey = kSerialKeys[i];
        SInt32 s32Result;
        if (i == 2)
            s32Result = SetXmlChar(kSerial, stKey.pszKey, stKey.pszType, i_objMsg.CRMode);
        else if (i == 10)
            s32Result = SetXmlString(kSerial, stKey.pszKey, stKey.pszType, i_objMsg.UartPort.c_str());
        else
            s32Result = SetXmlUInt(kSerial, stKey.pszKey, stKey.pszType, au32Values[i]);
        if (s32Result != 0) {
            LOG_ERROR("######Write xml <SERIAL> <%s> fail", stKey.pszKey);
            return -1;
        }
    }
    return 0;
}

SInt32 CompareUartWithXml(const CVeshMsg& i_objMsg)
{
    // Comparing can itself change the settings: a missing key is written back with its default
    // first, and the message is then compared with that default.
    T_UartCfg stFile;
    (void)GetUartFromXml(&stFile);
    if (i_objMsg.Baudrate == stFile.Baudrate && i_objMsg.DataBit == stFile.DataBit &&
        i_objMsg.CRMode == stFile.CRMode && i_objMsg.StopBit == stFile.StopBit && i_objMsg.HexMode == stFile.HexMode &&
        i_objMsg.DtrDsr == stFile.DtrDsr && i_objMsg.RtsCts == stFile.RtsCts && i_objMsg.Time == stFile.Time &&
        i_objMsg.UartPort == stFile.UartPort)
        return 0;
    LOG_INFO("recv uart msg differ from xml");
    return 1;
}

Bool IsDigitString(const char* i_pszText)
{
    // An empty text never enters the loop and gives TRUE.
    for (const char* p = i_pszText; *p; ++p) {
        if (*p < '0' || *p > '9')
            return FALSE;
    }
    return TRUE;
}

Bool IsValidIPv4(const char* i_pszText)
{
    if (std::strlen(i_pszText) >= kMaxIPv4TextLen)
        return FALSE;
    UInt32 u32Parts = 0;
    const char* p = i_pszText;
    while (*p) {
        if (*p == '.') {
            ++p;
            continue;
        }
        const char* pEnd = std::strchr(p, '.');
        size_t uLen = pEnd ? static_cast<size_t>(pEnd - p) : std::strlen(p);
        // The length check at the top limits a part to 15 characters, so it fits here with its
        // terminating zero.
        char szPart[kMaxIPv4TextLen];
        std::memcpy(szPart, p, uLen);
        szPart[uLen] = '\0';
        // The digit check comes first because strtoul stops at the first other character and would
        // read "12a" as 12.
        if (!IsDigitString(szPart) || std::strtoul(szPart, nullptr, 10) > 255)
            return FALSE;
        ++u32Parts;
        p += uLen;
    }
    return u32Parts == 4 ? TRUE : FALSE;
}

Bool IsMulticastIPv4(const char* i_pszText)
{
    size_t uLen = std::strlen(i_pszText);
    if (uLen == 0 || uLen >= kMaxIPv4TextLen)
        return FALSE;
    unsigned long ulFirst = std::strtoul(i_pszText, nullptr, 10);
    return (ulFirst >= 224 && ulFirst <= 239) ? TRUE : FALSE;
}
