// The serial-over-IP settings file "/usr/local/etc/veshserver.xml": the
// SERIAL group (UART settings) and the NET group (feedback address), in the
// CONFIGURATION / group / PARAM NAME TYPE layout of the parameter files.
//
// Each access is a complete load (creating a missing file, under the file's
// exclusive lock), access and, for a set, save. g_XmlFileMutex serialises the
// accesses of one process, the file lock those of different processes.
// While the file does not load (it does not parse, or exists but cannot be
// opened) the process runs on settings in memory: the defaults, then what it
// sets; the file is never saved over then (logged once), and its own
// settings apply again once it loads.
#ifndef TOOLS_VESH_COMMON_SETTINGSFILE_H
#define TOOLS_VESH_COMMON_SETTINGSFILE_H

#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

#include "veshcommon/uartcfg.h"

class CVeshMsg;

extern const char* const g_pszVeshXmlPath;
// Never destroyed: a task thread may still use it while the process exits.
extern CMutex& g_XmlFileMutex;

// Gets: 0 and the value, -1 when the key is missing, has no text or a text
// of 512 characters or more. Numbers follow the C library: leading digits
// count, the rest is ignored.
SInt32 GetXmlString(const char* i_pszGroup, const char* i_pszKey, std::string* o_pstrValue);
SInt32 GetXmlUShort(const char* i_pszGroup, const char* i_pszKey, UInt16* o_pu16Value);
SInt32 GetXmlUInt(const char* i_pszGroup, const char* i_pszKey, UInt32* o_pu32Value);
SInt32 GetXmlChar(const char* i_pszGroup, const char* i_pszKey, char* o_pcValue);
// Sets: 0 (a failed save is logged).
SInt32 SetXmlString(const char* i_pszGroup, const char* i_pszKey, const char* i_pszType, const char* i_pszValue);
SInt32 SetXmlUInt(const char* i_pszGroup, const char* i_pszKey, const char* i_pszType, UInt32 i_u32Value);
SInt32 SetXmlChar(const char* i_pszGroup, const char* i_pszKey, const char* i_pszType, char i_cValue);

// The SERIAL settings; a missing key is logged, defaulted and written back
// with its default. Always 0.
SInt32 GetUartFromXml(T_UartCfg* o_pCfg);
// Stores the message's settings: 0, or -1 at the first key not stored.
SInt32 SetUartToXml(const CVeshMsg& i_objMsg);
// 0 when the message's settings equal the file's (NeedReturn and NeedEnter
// take no part), 1 when they differ.
SInt32 CompareUartWithXml(const CVeshMsg& i_objMsg);

Bool IsDigitString(const char* i_pszText);
Bool IsValidIPv4(const char* i_pszText);
Bool IsMulticastIPv4(const char* i_pszText);

#endif
