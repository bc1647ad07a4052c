// The parameter table: every key of the parameter file bound to its default
// and to the global text buffer that the program reads. Values stay text;
// each user parses its buffer where it uses it.
#ifndef BASELIB_PARAMTABLE_H
#define BASELIB_PARAMTABLE_H

#include <functional>
#include <string>

#include "baselib/ostypes.h"

class CXmlParamFile;

#define KIV_PARAM_FILE "/usr/local/etc/param.xml"

struct stParamItem {
    const char* pszSection; // element under CONFIGURATION ("CHANNEL_1")
    const char* pszKey;     // NAME attribute of the PARAM element
    const char* pszDefault; // unless the program gives its own (see SelectParamDefaults)
    char* pszBuffer;        // global buffer that receives the value
    UInt32 u32Size;         // buffer size, NUL included
};

enum { PARAM_COUNT = 165 };
extern const stParamItem g_aParams[PARAM_COUNT];

// Programs that link this table share its keys, buffers and sizes and differ
// only in a few defaults: each program's start-up gives its own, before
// loading.
struct T_ParamDefault {
    const char* pszKey;
    const char* pszDefault;
};
// i_pDefaults: the keys whose default differs from the table's, ending with
// a null key; null for the table as written. The list must outlive every
// loader.
void SelectParamDefaults(const T_ParamDefault* i_pDefaults);
// The default that the loaders use for a row under the selected set.
const char* GetParamDefault(const stParamItem* i_pItem);

// Fills every buffer from the loaded file; missing or unusable values get
// their defaults and, with i_bWriteBack, are written back and the file saved.
void load_all_params(CXmlParamFile* i_pFile, Bool i_bWriteBack);
// Re-reads the buffer(s) of one key; never writes the file.
void load_param(CXmlParamFile* i_pFile, const char* i_pszSection, const char* i_pszKey);

// The buffers are reloaded by whichever thread needs a fresh value: the
// controller reloads them all at a reselect, a local event or a monitor
// reloads its own keys. Both loaders hold this lock while they write; a
// thread that reads buffers which another thread may reload meanwhile takes
// a copy under it (CopyParam) and reads the copy. It may be taken again by
// its holder.
//
// Lock order: the parameter file's lock (the flock a loaded CXmlParamFile
// holds) comes before this one. Never load, edit or save the file while
// holding CParamTableLock: copy what is needed, release, then open the file.
// ReloadParams is the one way to refresh buffers from the file. The order is
// checked in every build: a file's lock (LockFile, so also every
// CXmlParamFile's Load and Save) taken by a thread that holds this lock is a
// fatal error, whichever file it is, so this lock is never outside a file's.
class CParamTableLock
{
public:
    CParamTableLock();
    ~CParamTableLock();
    CParamTableLock(const CParamTableLock&) = delete;
    CParamTableLock& operator=(const CParamTableLock&) = delete;
};
// True while the calling thread holds CParamTableLock.
Bool ParamTableLockHeld();

// One key of the table, for ReloadParams.
struct stParamKey {
    const char* pszSection;
    const char* pszKey;
};

// Reloads buffers from KIV_PARAM_FILE in the documented order: the file is
// loaded (its lock taken) first, then under CParamTableLock the named keys
// (every key when i_u32Count is 0) are read into their buffers and
// i_fnUnderLock, when given, runs with the table still locked, so that the
// caller copies what it needs of the fresh values. A file that does not
// parse (CXmlParamFile::ParseFailed) changes no buffer, logs i_pszFailText (nothing when it is null) and
// gives FALSE; i_fnUnderLock does not run then.
Bool ReloadParams(const stParamKey* i_pKeys, UInt32 i_u32Count, const std::function<void()>& i_fnUnderLock = nullptr,
                  const char* i_pszFailText = "parse the xml failed");
// Every key.
inline Bool ReloadAllParams(const std::function<void()>& i_fnUnderLock = nullptr,
                            const char* i_pszFailText = "parse the xml failed")
{
    return ReloadParams(nullptr, 0, i_fnUnderLock, i_pszFailText);
}

// A copy of one parameter buffer taken under CParamTableLock, always
// NUL-terminated (cut to the copy's size). The one way for a thread that does
// not reload the table to read a buffer another thread may reload.
void CopyParam(const char* i_pszBuffer, char* o_pszCopy, UInt32 i_u32Size);
template <size_t N, size_t M> inline void CopyParam(const char (&i_szBuffer)[N], char (&o_szCopy)[M])
{
    CopyParam(i_szBuffer, o_szCopy, UInt32(M));
}
std::string CopyParam(const char* i_pszBuffer);

// Buffers. Two-slot buffers hold one value per encoder channel; the table
// binds slot 0 and slot 1 stays empty unless a module fills it.

extern char g_szSourceType[512];
extern char g_szch_select[2][512];
extern char g_szch_select_audio[512];
extern char g_szch_remote[2][512];
extern char g_szVencH264Profile[2][11];
extern char g_szPreviewVencH264Profile[2][11];
extern char g_szVencHDCBRBitrate_Kbps[2][11];
extern char g_szVencSDCBRBitrate_Kbps[2][11];
extern char g_szVencMJpegCBRBitrate_Kbps[2][11];
extern char g_szVencGOP[2][11];
extern char g_szPreviewVencGOP[2][11];
extern char g_szVencTargetFramerate[2][11];
extern char g_szPreviewVencTargetFramerate[2][11];
extern char g_szCropParam[2][32];
extern char g_szMonParam[2][64];
extern char g_szForceOutputFmt[32];
extern char g_szHDMIForceOutputFmt[32];
extern char g_szDVIForceOutputFmt[32];
extern char g_szVGAForceOutputFmt[32];
extern char g_szYPbPrForceOutputFmt[32];
extern char g_szCVBSForceOutputFmt[32];
extern char g_szHwDipEnable[2];
extern char g_szDipSwitchValue[16];
extern char g_szForceOutputCS[2][32];
extern char g_szFrameCacheCount[11];
extern char g_szClearVoTimeoutMs[11];
extern char g_szRCMode[2][11];
extern char g_szPreviewRCMode[2][11];
extern char g_szMjpegRCMode[2][11];
extern char g_szVBRMaxBitRate[2][11];
extern char g_szPreviewVBRMaxBitRate[2][11];
extern char g_szMjpegVBRMaxBitRate[2][11];
extern char g_szVBRMaxQp[2][11];
extern char g_szPreviewVBRMaxQp[2][11];
extern char g_szMjpegVBRMaxQfactor[2][11];
extern char g_szVBRMinQp[2][11];
extern char g_szPreviewVBRMinQp[2][11];
extern char g_szMjpegVBRMinQfactor[2][11];
extern char g_szFIXQPIQp[2][11];
extern char g_szPreviewFIXQPIQp[2][11];
extern char g_szFIXQPPQp[11];
extern char g_szPreviewFIXQPPQp[2][11];
extern char g_szMjpegFIXQPQfactor[2][11];
extern char g_szTransportType[2][32];
extern char g_szDelayPlayMs[11];
extern char g_szFrameCacheSize[2][11];
extern char g_szAudioMixPtsAjustMs[2][11];
extern char g_szHDCPEnable[2];
extern char g_szHDCPEnableHDMI1[2][2];
extern char g_szHDCPEnableHDMI2[2][2];
extern char g_szHDCPEnableHDMI3[2][2];
extern char g_szHDCPEnableHDMI4[2][2];
extern char g_szHDCPEnableHDMI5[2][2];
extern char g_szHDCPEnableHDMI6[2][2];
extern char g_szHDCPEnableDP[2][2];
extern char g_szHDCPEnableHDBT[2][2];
extern char g_szHDCPMethod[2][16];
extern char g_szMjpegPicSize[2][11];
extern char g_szMjpegFrmRate[2][11];
extern char g_szMic0Gain[11];
extern char g_szMic1Gain[11];
extern char g_szMic2Gain[11];
extern char g_szMic3Gain[11];
extern char g_szMic4Gain[11];
extern char g_szMic5Gain[11];
extern char g_szMic6Gain[11];
extern char g_szMic0PhantomPower[2];
extern char g_szMic1PhantomPower[2];
extern char g_szMic2PhantomPower[2];
extern char g_szMic3PhantomPower[2];
extern char g_szMic4PhantomPower[2];
extern char g_szMic5PhantomPower[2];
extern char g_szMic6PhantomPower[2];
extern char g_szMic0Mute[2];
extern char g_szMic1Mute[2];
extern char g_szMic2Mute[2];
extern char g_szMic3Mute[2];
extern char g_szMic4Mute[2];
extern char g_szMic5Mute[2];
extern char g_szMic6Mute[2];
extern char g_szMic0Volume[11];
extern char g_szMic1Volume[11];
extern char g_szMic2Volume[11];
extern char g_szMic3Volume[11];
extern char g_szMic4Volume[11];
extern char g_szMic5Volume[11];
extern char g_szMic6Volume[11];
extern char g_szLineIn1Mute[2];
extern char g_szLineIn2Mute[2];
extern char g_szLineIn3Mute[2];
extern char g_szLineIn1Volume[11];
extern char g_szLineIn2Volume[11];
extern char g_szLineIn3Volume[11];
extern char g_szMixerInMute[2];
extern char g_szMixerInVolume[11];
extern char g_szHDMIInMute[2];
extern char g_szHDMIInVolume[11];
extern char g_szLineOut1Mute[2];
extern char g_szLineOut2Mute[2];
extern char g_szLineOut1Volume[11];
extern char g_szLineOut2Volume[11];
extern char g_szHDMIOutMute[2];
extern char g_szHDMIOutVolume[11];
extern char g_szSuppressorBypass[2];
extern char g_szSuppressorFix[2];
extern char g_szFrameCtrlPeriod[11];
extern char g_szEnableFrmCtrl[2];
extern char g_szFpsLogInterval[11];
extern char g_szLowDelayMode[2];
extern char g_szEncRefFrmRate[64];
extern char g_szRcModeLevel[2][11];
extern char g_szPreviewRcModeLevel[2][11];
extern char g_szVoBufLen[64];
extern char g_szVideoDstIP[64];
extern char g_szAudioDstIP[64];
extern char g_szVideoDstPort[32];
extern char g_szAudioDstPort[32];
extern char g_szStreamSendStatus[11];
extern char g_szPlugNum[11];
extern char g_szRecTime[11];
extern char g_szStandbyTimeoutS[11];
extern char g_szRS232PARAM[16];
extern char g_szRS232HexCmdEnable[2];
extern char g_szRS232StandbyCmd[256];
extern char g_szRS232PoweronCmd[256];
extern char g_szSinkPowerMode[16];
extern char g_szVirtualVoResolution[16];
extern char g_szVirtualVoFps[16];
extern char g_szVirtualVoFmt[32];
extern char g_szSrcDisplayArea[256];
extern char g_szSrcOverlayPos[256];
extern char g_szVideoOverlay[2];
extern char g_szOSDDisplay[11];
extern char g_szBackgroundMapDisplay[2];
extern char g_szDisplayImageOverlay[2];
extern char g_szOverlayPosH[11];
extern char g_szOverlayPosV[11];
extern char g_szHDStreamIP[300];
extern char g_szHDStreamPort[120];
extern char g_szPreStreamIP[300];
extern char g_szPreStreamPort[120];
extern char g_szRAWAudioIP[300];
extern char g_szRAWAudioPort[120];
extern char g_szPreRAWAudioIP[300];
extern char g_szAudio2IP[300];
extern char g_szAudio2Port[120];
extern char g_szVencEnable[2];
extern char g_szEncBigStreamEnable[2];
extern char g_szEncSmallStreamEnable[2];
extern char g_szEncMjpegStreamEnable[2];
extern char g_szPureAudStreamEnable[2];
extern char g_szPlugDetectEnable[2];
extern char g_szWorkMode[16];
extern char g_szChangeRxTimeout[5];
extern char g_szChangeTxTimeout[5];
extern char g_szRecordMode[2][16];
extern char g_szModeSwitchTime[11];
extern char g_szPureAudioInterMode[16];
extern char g_szOSDDispMode[16];
extern char g_szIGMPInterval[11];
extern char g_szAudioInMute[2];
extern char g_szAudioDelayMs[11];
extern char g_szLipSyncAudioDelayMs[11];
extern char g_szLineoutAudioDelayMs[11];
extern char g_szHDMIOutAudioMute[2];

#endif
