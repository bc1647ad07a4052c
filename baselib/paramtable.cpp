/*
 * Keeps the program's settings as text in global buffers and fills them from the XML parameter
 * file through one table that ties a section and key to a default and a buffer. Every load path
 * ends in LoadRow, which takes the file's value or else the default. Loads and CopyParam hold the
 * table's recursive lock, so a copy is never half old and half new. Where both locks are needed,
 * the file's lock comes first and the table's second. SelectParamDefaults has to run before the
 * first load, as it sets its override list without taking the lock.
 */
#include "baselib/paramtable.h"

#include <cstring>
#include <vector>

#include "baselib/logger.h"
#include "baselib/mutex.h"
#include "baselib/stringparser.h"
#include "baselib/xmlparamfile.h"

// All of these buffers start zeroed, so a setting reads as an empty string until the first load.
// The table takes each size with sizeof, so a new length here reaches the loader by itself, but it
// must leave room for the longest default plus its terminator. Other threads may be reloading, so
// read a buffer through CopyParam or while holding a CParamTableLock.
char g_szSourceType[512];
// With two dimensions the first index picks the element and the second is the text length; the
// table fills only element [0].
char g_szch_select[2][512];
char g_szch_select_audio[512];
char g_szch_remote[2][512];
// Eleven bytes hold ten characters: enough for any unsigned 32-bit number, such as 4294967295, but
// one short for -2147483648.
char g_szVencH264Profile[2][11];
char g_szPreviewVencH264Profile[2][11];
char g_szVencHDCBRBitrate_Kbps[2][11];
char g_szVencSDCBRBitrate_Kbps[2][11];
char g_szVencMJpegCBRBitrate_Kbps[2][11];
char g_szVencGOP[2][11];
char g_szPreviewVencGOP[2][11];
char g_szVencTargetFramerate[2][11];
char g_szPreviewVencTargetFramerate[2][11];
char g_szCropParam[2][32];
char g_szMonParam[2][64];
char g_szForceOutputFmt[32];
char g_szHDMIForceOutputFmt[32];
char g_szDVIForceOutputFmt[32];
char g_szVGAForceOutputFmt[32];
char g_szYPbPrForceOutputFmt[32];
char g_szCVBSForceOutputFmt[32];
// Two bytes are one character and the terminator, which fits the y and n used as defaults and
// nothing longer.
char g_szHwDipEnable[2];
char g_szDipSwitchValue[16];
char g_szForceOutputCS[2][32];
char g_szFrameCacheCount[11];
char g_szClearVoTimeoutMs[11];
char g_szRCMode[2][11];
char g_szPreviewRCMode[2][11];
char g_szMjpegRCMode[2][11];
char g_szVBRMaxBitRate[2][11];
char g_szPreviewVBRMaxBitRate[2][11];
char g_szMjpegVBRMaxBitRate[2][11];
char g_szVBRMaxQp[2][11];
char g_szPreviewVBRMaxQp[2][11];
char g_szMjpegVBRMaxQfactor[2][11];
char g_szVBRMinQp[2][11];
char g_szPreviewVBRMinQp[2][11];
char g_szMjpegVBRMinQfactor[2][11];
char g_szFIXQPIQp[2][11];
char g_szPreviewFIXQPIQp[2][11];
// A single buffer, unlike its preview counterpart, so its row uses ROW; ROW2 would hand over one
// char instead of an array.
char g_szFIXQPPQp[11];
char g_szPreviewFIXQPPQp[2][11];
char g_szMjpegFIXQPQfactor[2][11];
char g_szTransportType[2][32];
char g_szDelayPlayMs[11];
char g_szFrameCacheSize[2][11];
char g_szAudioMixPtsAjustMs[2][11];
char g_szHDCPEnable[2];
char g_szHDCPEnableHDMI1[2][2];
char g_szHDCPEnableHDMI2[2][2];
char g_szHDCPEnableHDMI3[2][2];
char g_szHDCPEnableHDMI4[2][2];
char g_szHDCPEnableHDMI5[2][2];
char g_szHDCPEnableHDMI6[2][2];
char g_szHDCPEnableDP[2][2];
char g_szHDCPEnableHDBT[2][2];
char g_szHDCPMethod[2][16];
char g_szMjpegPicSize[2][11];
char g_szMjpegFrmRate[2][11];
char g_szMic0Gain[11];
char g_szMic1Gain[11];
char g_szMic2Gain[11];
char g_szMic3Gain[11];
char g_szMic4Gain[11];
char g_szMic5Gain[11];
char g_szMic6Gain[11];
char g_szMic0PhantomPower[2];
char g_szMic1PhantomPower[2];
char g_szMic2PhantomPower[2];
char g_szMic3PhantomPower[2];
char g_szMic4PhantomPower[2];
char g_szMic5PhantomPower[2];
char g_szMic6PhantomPower[2];
char g_szMic0Mute[2];
char g_szMic1Mute[2];
char g_szMic2Mute[2];
char g_szMic3Mute[2];
char g_szMic4Mute[2];
char g_szMic5Mute[2];
char g_szMic6Mute[2];
char g_szMic0Volume[11];
char g_szMic1Volume[11];
char g_szMic2Volume[11];
char g_szMic3Volume[11];
char g_szMic4Volume[11];
char g_szMic5Volume[11];
char g_szMic6Volume[11];
char g_szLineIn1Mute[2];
char g_szLineIn2Mute[2];
char g_szLineIn3Mute[2];
char g_szLineIn1Volume[11];
char g_szLineIn2Volume[11];
char g_szLineIn3Volume[11];
char g_szMixerInMute[2];
char g_szMixerInVolume[11];
char g_szHDMIInMute[2];
char g_szHDMIInVolume[11];
char g_szLineOut1Mute[2];
char g_szLineOut2Mute[2];
char g_szLineOut1Volume[11];
char g_szLineOut2Volume[11];
char g_szHDMIOutMute[2];
char g_szHDMIOutVolume[11];
char g_szSuppressorBypass[2];
char g_szSuppressorFix[2];
char g_szFrameCtrlPeriod[11];
char g_szEnableFrmCtrl[2];
char g_szFpsLogInterval[11];
char g_szLowDelayMode[2];
char g_szEncRefFrmRate[64];
char g_szRcModeLevel[2][11];
char g_szPreviewRcModeLevel[2][11];
char g_szVoBufLen[64];
char g_szVideoDstIP[64];
char g_szAudioDstIP[64];
char g_szVideoDstPort[32];
char g_szAudioDstPort[32];
char g_szStreamSendStatus[11];
char g_szPlugNum[11];
char g_szRecTime[11];
char g_szStandbyTimeoutS[11];
char g_szRS232PARAM[16];
char g_szRS232HexCmdEnable[2];
char g_szRS232StandbyCmd[256];
char g_szRS232PoweronCmd[256];
char g_szSinkPowerMode[16];
char g_szVirtualVoResolution[16];
char g_szVirtualVoFps[16];
char g_szVirtualVoFmt[32];
// The default is six entries of 24 characters, 144 in all, so it fits with its terminator and
// leaves 111 bytes to spare.
char g_szSrcDisplayArea[256];
char g_szSrcOverlayPos[256];
char g_szVideoOverlay[2];
char g_szOSDDisplay[11];
char g_szBackgroundMapDisplay[2];
char g_szDisplayImageOverlay[2];
char g_szOverlayPosH[11];
char g_szOverlayPosV[11];
char g_szHDStreamIP[300];
char g_szHDStreamPort[120];
char g_szPreStreamIP[300];
char g_szPreStreamPort[120];
char g_szRAWAudioIP[300];
char g_szRAWAudioPort[120];
char g_szPreRAWAudioIP[300];
char g_szAudio2IP[300];
char g_szAudio2Port[120];
char g_szVencEnable[2];
char g_szEncBigStreamEnable[2];
char g_szEncSmallStreamEnable[2];
char g_szEncMjpegStreamEnable[2];
char g_szPureAudStreamEnable[2];
char g_szPlugDetectEnable[2];
char g_szWorkMode[16];
char g_szChangeRxTimeout[5];
char g_szChangeTxTimeout[5];
char g_szRecordMode[2][16];
char g_szModeSwitchTime[11];
char g_szPureAudioInterMode[16];
char g_szOSDDispMode[16];
char g_szIGMPInterval[11];
char g_szAudioInMute[2];
char g_szAudioDelayMs[11];
char g_szLipSyncAudioDelayMs[11];
char g_szLineoutAudioDelayMs[11];
char g_szHDMIOutAudioMute[2];

#define CH1 "CHANNEL_1"
#define ROW(key, def, buf)              \
    {                                   \
        CH1, key, def, buf, sizeof(buf) \
    }
// Points the row at element [0] only and takes the size of that element, so g_szCropParam gives 32
// rather than 64. The second element belongs to no row and is not touched by the loaders.
#define ROW2(key, def, buf)                   \
    {                                         \
        CH1, key, def, buf[0], sizeof(buf[0]) \
    }

// Order matters: keys missing from the file are appended in this order.
const stParamItem g_aParams[PARAM_COUNT] = {
    ROW("source_type", "local", g_szSourceType),
    ROW2("source_select", "HDMI1", g_szch_select),
    ROW("source_select_audio", "HDMI1", g_szch_select_audio),
    ROW2("source_remote", "none", g_szch_remote),
    ROW2("venc_h264_profile", "hp", g_szVencH264Profile),
    ROW2("preview_venc_h264_profile", "hp", g_szPreviewVencH264Profile),
    ROW2("venc_hd_cbr_bitrate_kbps", "10000", g_szVencHDCBRBitrate_Kbps),
    ROW2("venc_sd_cbr_bitrate_kbps", "2000", g_szVencSDCBRBitrate_Kbps),
    ROW2("venc_mjpeg_cbr_bitrate_kbps", "512", g_szVencMJpegCBRBitrate_Kbps),
    ROW2("venc_gop", "60", g_szVencGOP),
    ROW2("preview_venc_gop", "60", g_szPreviewVencGOP),
    ROW2("venc_target_framerate", "60", g_szVencTargetFramerate),
    ROW2("preview_venc_target_framerate", "60", g_szPreviewVencTargetFramerate),
    ROW2("crop_param", "0:0:0:0", g_szCropParam),
    ROW2("mon_info", "0:0:0:0", g_szMonParam),
    ROW("fource_output_format", "AUTO", g_szForceOutputFmt),
    ROW("hdmi_fource_output_format", "AUTO", g_szHDMIForceOutputFmt),
    ROW("dvi_fource_output_format", "AUTO", g_szDVIForceOutputFmt),
    ROW("vga_fource_output_format", "AUTO", g_szVGAForceOutputFmt),
    ROW("ypbpr_fource_output_format", "1080P", g_szYPbPrForceOutputFmt),
    ROW("cvbs_fource_output_format", "NTSC", g_szCVBSForceOutputFmt),
    ROW("hw_dip_enable", "y", g_szHwDipEnable),
    ROW("output_dip_value", "000", g_szDipSwitchValue),
    ROW2("fource_output_color_space", "auto", g_szForceOutputCS),
    ROW("frame_cache_count", "0", g_szFrameCacheCount),
    ROW("clear_vo_timeout_ms", "0", g_szClearVoTimeoutMs),
    ROW2("rc_mode", "vbr", g_szRCMode),
    ROW2("preview_rc_mode", "vbr", g_szPreviewRCMode),
    ROW2("mjpeg_rc_mode", "cbr", g_szMjpegRCMode),
    ROW2("vbr_max_bit_rate", "20000", g_szVBRMaxBitRate),
    ROW2("preview_vbr_max_bit_rate", "2000", g_szPreviewVBRMaxBitRate),
    ROW2("mjpeg_vbr_max_bit_rate", "512", g_szMjpegVBRMaxBitRate),
    ROW2("vbr_max_qp", "40", g_szVBRMaxQp),
    ROW2("preview_vbr_max_qp", "51", g_szPreviewVBRMaxQp),
    ROW2("mjpeg_vbr_max_qfactor", "99", g_szMjpegVBRMaxQfactor),
    ROW2("vbr_min_qp", "0", g_szVBRMinQp),
    ROW2("preview_vbr_min_qp", "0", g_szPreviewVBRMinQp),
    ROW2("mjpeg_vbr_min_qfactor", "1", g_szMjpegVBRMinQfactor),
    ROW2("fixqp_iqp", "25", g_szFIXQPIQp),
    ROW2("preview_fixqp_iqp", "25", g_szPreviewFIXQPIQp),
    ROW("fixqp_pqp", "25", g_szFIXQPPQp),
    ROW2("preview_fixqp_pqp", "25", g_szPreviewFIXQPPQp),
    ROW2("mjpeg_fixqp_qfactor", "99", g_szMjpegFIXQPQfactor),
    ROW2("transport_type", "raw", g_szTransportType),
    ROW("delay_play_ms", "0", g_szDelayPlayMs),
    ROW2("frame_cache_size", "0", g_szFrameCacheSize),
    ROW2("audio_mix_pts_adjust_ms", "-10", g_szAudioMixPtsAjustMs),
    ROW("hdcp_enable", "y", g_szHDCPEnable),
    ROW2("hdcp_enable_hdmi1", "y", g_szHDCPEnableHDMI1),
    ROW2("hdcp_enable_hdmi2", "y", g_szHDCPEnableHDMI2),
    ROW2("hdcp_enable_hdmi3", "y", g_szHDCPEnableHDMI3),
    ROW2("hdcp_enable_hdmi4", "y", g_szHDCPEnableHDMI4),
    ROW2("hdcp_enable_hdmi5", "y", g_szHDCPEnableHDMI5),
    ROW2("hdcp_enable_hdmi6", "y", g_szHDCPEnableHDMI6),
    ROW2("hdcp_enable_dp", "y", g_szHDCPEnableDP),
    ROW2("hdcp_enable_hdbt", "y", g_szHDCPEnableHDBT),
    ROW2("hdcp_method", "follow", g_szHDCPMethod),
    ROW2("mjpeg_picture_size", "cif", g_szMjpegPicSize),
    ROW2("mjpeg_fps", "30", g_szMjpegFrmRate),
    ROW("mic_0_gain", "0", g_szMic0Gain),
    ROW("mic_1_gain", "0", g_szMic1Gain),
    ROW("mic_2_gain", "0", g_szMic2Gain),
    ROW("mic_3_gain", "0", g_szMic3Gain),
    ROW("mic_4_gain", "0", g_szMic4Gain),
    ROW("mic_5_gain", "0", g_szMic5Gain),
    ROW("mic_6_gain", "0", g_szMic6Gain),
    ROW("mic_0_phantom_power", "n", g_szMic0PhantomPower),
    ROW("mic_1_phantom_power", "n", g_szMic1PhantomPower),
    ROW("mic_2_phantom_power", "n", g_szMic2PhantomPower),
    ROW("mic_3_phantom_power", "n", g_szMic3PhantomPower),
    ROW("mic_4_phantom_power", "n", g_szMic4PhantomPower),
    ROW("mic_5_phantom_power", "n", g_szMic5PhantomPower),
    ROW("mic_6_phantom_power", "n", g_szMic6PhantomPower),
    ROW("mic_0_mute", "n", g_szMic0Mute),
    ROW("mic_1_mute", "n", g_szMic1Mute),
    ROW("mic_2_mute", "n", g_szMic2Mute),
    ROW("mic_3_mute", "n", g_szMic3Mute),
    ROW("mic_4_mute", "n", g_szMic4Mute),
    ROW("mic_5_mute", "n", g_szMic5Mute),
    ROW("mic_6_mute", "n", g_szMic6Mute),
    ROW("mic_0_volume", "0", g_szMic0Volume),
    ROW("mic_1_volume", "0", g_szMic1Volume),
    ROW("mic_2_volume", "0", g_szMic2Volume),
    ROW("mic_3_volume", "0", g_szMic3Volume),
    ROW("mic_4_volume", "0", g_szMic4Volume),
    ROW("mic_5_volume", "0", g_szMic5Volume),
    ROW("mic_6_volume", "0", g_szMic6Volume),
    ROW("line_in_1_mute", "n", g_szLineIn1Mute),
    ROW("line_in_2_mute", "n", g_szLineIn2Mute),
    ROW("line_in_3_mute", "n", g_szLineIn3Mute),
    ROW("line_in_1_volume", "0", g_szLineIn1Volume),
    ROW("line_in_2_volume", "0", g_szLineIn2Volume),
    ROW("line_in_3_volume", "0", g_szLineIn3Volume),
    ROW("mixer_in_mute", "n", g_szMixerInMute),
    ROW("mixer_in_volume", "0", g_szMixerInVolume),
    ROW("hdmi_in_mute", "n", g_szHDMIInMute),
    ROW("hdmi_in_volume", "0", g_szHDMIInVolume),
    ROW("line_out_1_mute", "n", g_szLineOut1Mute),
    ROW("line_out_2_mute", "n", g_szLineOut2Mute),
    ROW("line_out_1_volume", "0", g_szLineOut1Volume),
    ROW("line_out_2_volume", "0", g_szLineOut2Volume),
    ROW("hdmi_out_mute", "n", g_szHDMIOutMute),
    ROW("hdmi_out_volume", "0", g_szHDMIOutVolume),
    ROW("suppressor_bypass", "y", g_szSuppressorBypass),
    ROW("suppressor_fix", "y", g_szSuppressorFix),
    ROW("frame_control_period", "10", g_szFrameCtrlPeriod),
    ROW("enable_fps_control", "y", g_szEnableFrmCtrl),
    ROW("fps_log_interval", "1800", g_szFpsLogInterval),
    ROW("low_delay_mode", "n", g_szLowDelayMode),
    ROW("enc_ref_fps", "61", g_szEncRefFrmRate),
    ROW2("rcmode_level", "2", g_szRcModeLevel),
    ROW2("preview_rcmode_level", "2", g_szPreviewRcModeLevel),
    ROW("vo_buffer_len", "3", g_szVoBufLen),
    ROW("video_dst_ip", "192.168.66.66", g_szVideoDstIP),
    ROW("audio_dst_ip", "192.168.66.66", g_szAudioDstIP),
    ROW("video_dst_port", "6666", g_szVideoDstPort),
    ROW("audio_dst_port", "8888", g_szAudioDstPort),
    ROW("stream_send_status", "0", g_szStreamSendStatus),
    ROW("plug_num", "", g_szPlugNum),
    ROW("rec_time", "300", g_szRecTime),
    ROW("standby_timeout_s", "120", g_szStandbyTimeoutS),
    ROW("rs232_param", "115200-8n1", g_szRS232PARAM),
    ROW("rs232_hex_cmd_enable", "n", g_szRS232HexCmdEnable),
    ROW("rs232_standby_cmd", "", g_szRS232StandbyCmd),
    ROW("rs232_poweron_cmd", "", g_szRS232PoweronCmd),
    ROW("sinkpower_mode", "cec", g_szSinkPowerMode),
    ROW("virutal_vo_resolution", "1920_1080", g_szVirtualVoResolution),
    ROW("virutal_vo_fps", "30", g_szVirtualVoFps),
    ROW("virtual_vo_fmt", "1080P_30", g_szVirtualVoFmt),
    ROW("src_display_area",
        "1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_"
        "1920_1080;1920_1080_0_0_1920_1080;",
        g_szSrcDisplayArea),
    ROW("src_overlay_pos",
        "1920_1080_0_0_1536_864;1920_1080_0_0_1152_648;1920_1080_0_0_768_432;1920_1080_0_0_384_216;1920_1080_0_0_192_"
        "108;1920_1080_0_0_1920_1080",
        g_szSrcOverlayPos),
    ROW("vw_overlay", "n", g_szVideoOverlay),
    ROW("osd_display", "y", g_szOSDDisplay),
    ROW("background_image_display", "n", g_szBackgroundMapDisplay),
    ROW("png_overlay_enable", "n", g_szDisplayImageOverlay),
    ROW("png_overlay_pos_h", "0", g_szOverlayPosH),
    ROW("png_overlay_pos_v", "0", g_szOverlayPosV),
    ROW("hd_stream_ip", "", g_szHDStreamIP),
    ROW("hd_stream_port", "", g_szHDStreamPort),
    ROW("pre_stream_ip", "", g_szPreStreamIP),
    ROW("pre_stream_port", "", g_szPreStreamPort),
    ROW("raw_audio_ip", "", g_szRAWAudioIP),
    ROW("raw_audio_port", "", g_szRAWAudioPort),
    ROW("pre_raw_audio_ip", "", g_szPreRAWAudioIP),
    ROW("audio_ip", "", g_szAudio2IP),
    ROW("audio_port", "", g_szAudio2Port),
    ROW("venc_enable", "n", g_szVencEnable),
    ROW("venc_big_stream_enable", "y", g_szEncBigStreamEnable),
    ROW("venc_small_stream_enable", "y", g_szEncSmallStreamEnable),
    ROW("venc_mjpeg_stream_enable", "y", g_szEncMjpegStreamEnable),
    ROW("pure_audio_stream_enable", "y", g_szPureAudStreamEnable),
    ROW("plug_detect_enable", "y", g_szPlugDetectEnable),
    ROW("work_mode", "idle", g_szWorkMode),
    ROW("vw_rxtimeout", "500", g_szChangeRxTimeout),
    ROW("vw_txtimeout", "500", g_szChangeTxTimeout),
    ROW2("record_mode", "manual", g_szRecordMode),
    ROW("mode_switch_time", "8", g_szModeSwitchTime),
    ROW("pure_audio_inter_mode", "y", g_szPureAudioInterMode),
    ROW("osd_disp_mode", "follow", g_szOSDDispMode),
    ROW("igmp_interval", "0", g_szIGMPInterval),
    ROW("audio_in_mute", "n", g_szAudioInMute),
    ROW("audio_delay", "0", g_szAudioDelayMs),
    ROW("lipsync_audio_delay", "0", g_szLipSyncAudioDelayMs),
    ROW("line_out_audio_delay", "100", g_szLineoutAudioDelayMs),
    ROW("hdmi_out_audio_mute", "n", g_szHDMIOutAudioMute),
};

namespace {

// Set once by the program's start-up before any loader runs.
const T_ParamDefault* s_pOverrides = nullptr;

// Stores a value into a row's buffer only when it differs: a reload of
// every key then writes nothing that stayed the same, so the threads that
// read a setting between reloads never meet a write of an unchanged one.
void StoreRow(const stParamItem* i_pItem, const char* i_pszValue)
{
    // Comparing size minus one characters matches what the buffer can hold: with a two-byte buffer
    // that holds y, the value yes compares equal and is not written again. Callers hold the
    // table's lock, since the compare and the copy must see the same text.
    if (std::strncmp(i_pItem->pszBuffer, i_pszValue, i_pItem->u32Size - 1) != 0)
        SafeStrNCpy(i_pItem->pszBuffer, i_pszValue, i_pItem->u32Size);
}

// Reads one row's value, falling back to the default; with write-back the
// default is also stored in the document.
void LoadRow(CXmlParamFile* i_pFile, const stParamItem* i_pItem, Bool i_bWriteBack)
{
    // Read into a private zero-filled copy first, so the lookup does not disturb the shared buffer
    // and StoreRow can compare the old text with the new. It has the row's own size, so the lookup
    // is given the same limit as the final buffer.
    std::vector<char> vecValue(i_pItem->u32Size, '\0');
    if (i_pFile != nullptr &&
        i_pFile->GetParam(i_pItem->pszSection, i_pItem->pszKey, vecValue.data(), i_pItem->u32Size)) {
        StoreRow(i_pItem, vecValue.data());
        return;
    }
    // A key that cannot be read goes back to its default; it does not keep the value of an earlier
    // load.
    StoreRow(i_pItem, GetParamDefault(i_pItem));
    // Writes the text now in the buffer, so that document and memory agree. Only rows that fell
    // back get here, so values found in the file are not rewritten.
    if (i_bWriteBack && i_pFile != nullptr)
        i_pFile->SetParam(i_pItem->pszSection, i_pItem->pszKey, "string", i_pItem->pszBuffer);
}

} // namespace

// Only the pointer is kept, so the list must outlive every later lookup, and it must end with a
// row whose key is null. Passing null goes back to the table's own defaults, at the next load
// rather than at once.
void SelectParamDefaults(const T_ParamDefault* i_pDefaults)
{
    s_pOverrides = i_pDefaults;
}

const char* GetParamDefault(const stParamItem* i_pItem)
{
    // Overrides are searched by key alone, without the section, and the first match wins. The
    // whole list is walked for each key that has no override.
    for (const T_ParamDefault* p = s_pOverrides; p != nullptr && p->pszKey != nullptr; ++p) {
        if (std::strcmp(p->pszKey, i_pItem->pszKey) == 0)
            return p->pszDefault;
    }
    return i_pItem->pszDefault;
}

namespace {

// Never destroyed: threads may still reload while the program exits.
CMutex& ParamTableMutex()
{
    static CMutex* s_pMutex = new CMutex;
    return *s_pMutex;
}

} // namespace

// How deep the calling thread holds the table's lock, so that taking a file's
// lock under it is caught where it happens (LockFile).
thread_local UInt32 t_u32TableLockDepth = 0;

// Locks first and counts second. The mutex is recursive, so nesting works: ReloadParams holds one
// lock and load_param inside it takes a second, which makes the depth 2 until the inner one ends.
// The object must be destroyed by the thread that made it, since both the count and the mutex's
// holder belong to that thread.
CParamTableLock::CParamTableLock()
{
    ParamTableMutex().RecursiveLock();
    ++t_u32TableLockDepth;
}

CParamTableLock::~CParamTableLock()
{
    --t_u32TableLockDepth;
    ParamTableMutex().RecursiveUnlock();
}

Bool ParamTableLockHeld()
{
    return t_u32TableLockDepth != 0 ? TRUE : FALSE;
}

// Loads each row in table order. A null file puts every setting at its default and makes the
// write-back flag meaningless; with a file and the flag set, missing keys are added to the
// document and the file is then saved.
void load_all_params(CXmlParamFile* i_pFile, Bool i_bWriteBack)
{
    {
        // Held across the whole loop, so another thread that takes the lock sees either the
        // settings before the load or those after it, not a mixture. The inner braces end it
        // before Save.
        CParamTableLock objLock;
        for (const stParamItem& objItem : g_aParams)
            LoadRow(i_pFile, &objItem, i_bWriteBack);
    }
    // Saved with the table's lock released: a file not locked by its load
    // takes its lock here.
    if (i_bWriteBack && i_pFile != nullptr)
        i_pFile->Save();
}

// Reloads one setting without adding anything to the document. Unknown names are ignored without a
// message, while a known key that the file lacks is reset to its default. A null section or key
// does nothing; a null file gives the default.
void load_param(CXmlParamFile* i_pFile, const char* i_pszSection, const char* i_pszKey)
{
    if (i_pszSection == nullptr || i_pszKey == nullptr)
        return;
    CParamTableLock objLock;
    for (const stParamItem& objItem : g_aParams) {
        if (std::strcmp(objItem.pszSection, i_pszSection) == 0 && std::strcmp(objItem.pszKey, i_pszKey) == 0)
            LoadRow(i_pFile, &objItem, FALSE);
    }
}

// Reads the file afresh and loads the listed settings, or all of them when the list is null or
// empty. If the file cannot be loaded or parsed, it returns FALSE with each setting as it was and
// without calling i_fnUnderLock; the fail text is logged when given.
Bool ReloadParams(const stParamKey* i_pKeys, UInt32 i_u32Count, const std::function<void()>& i_fnUnderLock,
                  const char* i_pszFailText)
{
    // File first: its lock is taken by Load and held until objFile goes.
    CXmlParamFile objFile(KIV_PARAM_FILE);
    // Both checks come before any row is touched: LoadRow answers failed lookups with defaults, so
    // a damaged file could otherwise replace good settings in memory.
    if (objFile.Load() != 0 || objFile.ParseFailed()) {
        if (i_pszFailText != nullptr)
            LOG_ERROR("%s", i_pszFailText);
        return FALSE;
    }
    // Declared after objFile and so destroyed before it: the table's lock is given up first and
    // the file's lock last, the reverse of how they were taken.
    CParamTableLock objLock;
    if (i_pKeys == nullptr || i_u32Count == 0) {
        load_all_params(&objFile, FALSE);
    } else {
        for (UInt32 i = 0; i < i_u32Count; ++i)
            load_param(&objFile, i_pKeys[i].pszSection, i_pKeys[i].pszKey);
    }
    // Runs with both locks held, so the callback sees the new values before another thread can
    // reload them. It may call CopyParam, since the table's lock is recursive, but other threads
    // that need that lock wait until it returns.
    if (i_fnUnderLock)
        i_fnUnderLock();
    return TRUE;
}

// Copies a setting's buffer under the lock, so a reload cannot change the text halfway through. A
// null source gives an empty string; with a null destination or size 0 nothing is written.
void CopyParam(const char* i_pszBuffer, char* o_pszCopy, UInt32 i_u32Size)
{
    if (o_pszCopy == nullptr || i_u32Size == 0)
        return;
    CParamTableLock objLock;
    SafeStrNCpy(o_pszCopy, i_pszBuffer != nullptr ? i_pszBuffer : "", i_u32Size);
}

// The string is built before objLock is released at the return, so the caller owns a private copy
// that later reloads do not change.
std::string CopyParam(const char* i_pszBuffer)
{
    CParamTableLock objLock;
    return std::string(i_pszBuffer != nullptr ? i_pszBuffer : "");
}
