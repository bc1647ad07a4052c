/*
 * Connects the outside world to the decoder controller: signals and local text events become
 * notifications on g_objDecoder, and the start-up routines choose the output, record it and
 * program the audio chips. A re-output event first reloads its keys from the parameter file and
 * compares them with the last forced values, which RecordForcedFormats must have filled
 * beforehand. The mute tables serve both the start-up and the audio event through SetLineOutMute.
 * At shutdown StopEvents closes a gate shared with EventCallback, after which messages are
 * dropped.
 */
#include "ipdecoderapp.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include <strings.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/stringparser.h"
#include "baselib/xmlinfofile.h"
#include "mpp/ao.h"
#include "mpp/kivi2c.h"

#include "common/handlesig.h"

#include "decoder/avstreamwriter.h"
#include "decoder/streamreceiver.h"

#include "decoder.h"
#include "decoder_writer.h"
#include "eventmonitor/eventmonitor.h"
#include "mpi_reg.h"

namespace ipdecoder {

// These copies have no lock of their own: main fills them before it starts the event task, and
// from then on ReloadAndCompare updates them from the event callback.
char g_szHDMILastForceOutputFmt[LAST_SIZE];
char g_szDVILastForceOutputFmt[LAST_SIZE];
char g_szVGALastForceOutputFmt[LAST_SIZE];
char g_szYPBPRLastForceOutputFmt[LAST_SIZE];
char g_szCVBSLastForceOutputFmt[LAST_SIZE];
char g_szLastForceOutputCS[LAST_SIZE];

const UInt8 g_a22393Regs[7][3] = {{0xD2, 0x08, 0x02}, {0xD2, 0x0E, 0x02}, {0xD2, 0x0F, 0x54}, {0xD2, 0x10, 0x55},
                                  {0xD2, 0x11, 0x00}, {0xD2, 0x12, 0x1D}, {0xD2, 0x13, 0x40}};
const UInt8 g_aCS4272Regs[9][3] = {{0x22, 0x00, 0x00}, {0x22, 0x01, 0x01}, {0x22, 0x02, 0x80},
                                   {0x22, 0x03, 0x29}, {0x22, 0x04, 0x00}, {0x22, 0x05, 0x00},
                                   {0x22, 0x06, 0x10}, {0x22, 0x07, 0x02}, {0x22, 0x08, 0x00}};
// Registers 4 and 5 carry the mute bit of the two DAC channels.
const UInt8 g_aCS4272MuteRegs[2][3] = {{0x22, 0x04, 0x80}, {0x22, 0x05, 0x80}};
// Unmuting writes the same zeros to registers 4 and 5 as g_aCS4272Regs does, so muting and
// unmuting differ in bit 7 alone.
const UInt8 g_aCS4272UnMuteRegs[2][3] = {{0x22, 0x04, 0x00}, {0x22, 0x05, 0x00}};

namespace {

const char* const I2C_BUS = "/dev/i2c-0";
const char* const SECTION = "CHANNEL_1";

const UInt32 OUTPUT_SELECT_REGS[] = {0x200F024C, 0x200F0250};
const UInt32 DIP_PINMUX_REGS[] = {0x200F00A4, 0x200F00A8, 0x200F00AC, 0x200F00B0};
const UInt32 DIP_DATA_REG = 0x201A03FC;

const AUDIO_DEV CHIP_CLOCK_AO = 4;

// The output of each DIP value & 7.
struct T_OutputRow {
    SInt32 s32Type;
    const char* pszText; // as "output_type" and in the console line
};
// Bit 0 set always means CVBS.
const T_OutputRow OUTPUTS[8] = {
    {CDecoder::OUTPUT_HDMI, "HDMI"},   {CDecoder::OUTPUT_CVBS, "CVBS"}, {CDecoder::OUTPUT_VGA, "VGA"},
    {CDecoder::OUTPUT_CVBS, "CVBS"},   {CDecoder::OUTPUT_DVI, "DVI-D"}, {CDecoder::OUTPUT_CVBS, "CVBS"},
    {CDecoder::OUTPUT_YPBPR, "YPbPr"}, {CDecoder::OUTPUT_CVBS, "CVBS"},
};

// Both registers take the same value. SelectOutput comes here for VGA (0) and DVI (1) only; with
// any other output the registers stay as they were.
void WriteOutputSelect(UInt32 i_u32Value)
{
    for (UInt32 u32Reg : OUTPUT_SELECT_REGS)
        HI_MPI_SYS_SetReg(u32Reg, i_u32Value);
}

void CopyLast(char* o_pszLast, const char* i_pszValue)
{
    SafeStrNCpy(o_pszLast, i_pszValue, LAST_SIZE);
}

// One output's re-output event: the output's forced format and the colour
// space (and any further keys) re-read from the parameter file, then
// compared with their "last" copies without regard to case. Both copies
// are refreshed whatever the result. False when the file cannot be read:
// nothing else happens then.
struct T_Reoutput {
    const char* pszFmtKey;
    char* pszFmt; // the setting's buffer
    char* pszLastFmt;
};
Bool ReloadAndCompare(const T_Reoutput& i_stOut, const char* i_pszExtraKey, Bool* o_pbChanged)
{
    // The optional key stands last so that it can be left out by count: with a null i_pszExtraKey
    // only the first two rows are passed on.
    const stParamKey aKeys[] = {
        {SECTION, i_stOut.pszFmtKey}, {SECTION, "fource_output_color_space"}, {SECTION, i_pszExtraKey}};
    char szFmt[LAST_SIZE];
    char szCS[LAST_SIZE];
    // The reloaded settings are copied to locals, so the comparison and the refreshed copies use
    // the same values even if the table changes meanwhile.
    if (!ReloadParams(aKeys, i_pszExtraKey != nullptr ? 3 : 2, [&] {
            SafeStrNCpy(szFmt, i_stOut.pszFmt, sizeof(szFmt));
            SafeStrNCpy(szCS, g_szForceOutputCS[0], sizeof(szCS));
        }))
        return FALSE;
    *o_pbChanged = strcasecmp(szFmt, i_stOut.pszLastFmt) != 0 || strcasecmp(szCS, g_szLastForceOutputCS) != 0;
    // After the refresh, a repeated event with the same file finds no difference. The colour space
    // copy is common to all outputs, so a new colour space counts as a change once, for the output
    // whose event comes first.
    CopyLast(i_stOut.pszLastFmt, szFmt);
    CopyLast(g_szLastForceOutputCS, szCS);
    return TRUE;
}

void AdjustAudio()
{
    char chMute = 'n';
    const stParamKey stKey = {SECTION, "line_out_1_mute"};
    // When the reload fails the chips are not touched and the line-out keeps its present mute
    // state.
    if (!ReloadParams(&stKey, 1, [&] { chMute = g_szLineOut1Mute[0]; }))
        return;
    SetLineOutMute(chMute == 'y' ? TRUE : FALSE);
}

Bool Is(const char* i_pszText, const char* i_pszName)
{
    return strcasecmp(i_pszText, i_pszName) == 0;
}

// Messages are handled under the shared side; StopEvents takes the
// exclusive side once, so that none reaches a controller being torn down.
std::shared_mutex s_objEventGate;
// Written under the exclusive side of the gate and read under the shared side. Nothing sets it
// back, so once stopped, events stay stopped for the life of the process.
bool s_bEventsStopped = false;

} // namespace

// Also called by EventCallback with SIGUSR1, so a reconnect by event and one by signal take the
// same path.
void HandleSig(SInt32 i_s32Signal)
{
    HandleDecoderSig(i_s32Signal, [] { g_objDecoder.NotifyReconnect(); });
}

void StopEvents(CEventMonitorTask* i_pEventTask)
{
    {
        // The exclusive lock is granted only when no callback holds the shared side, which is how
        // a running message is waited for. Calling this from inside EventCallback would therefore
        // wait for itself. The gate is released again before the kill event is posted.
        std::unique_lock<std::shared_mutex> objGate(s_objEventGate);
        s_bEventsStopped = true;
    }
    if (i_pEventTask != nullptr)
        i_pEventTask->PostEvents(TASK_EVENT_KILL);
}

// The shared side is held until the chosen action returns, so a slow action here delays StopEvents
// by as long. Names must match the whole text without regard to case; only "e_reconnect:" is
// looked for anywhere in it, because options travel in the same text.
void EventCallback(const char* i_pszText)
{
    std::shared_lock<std::shared_mutex> objGate(s_objEventGate);
    if (s_bEventsStopped)
        return;
    // Delivery resumes at once; the change itself follows below.
    if (Is(i_pszText, "e_vw_change"))
        g_objDecoder.ResumeStreamDelivery();

    Bool bChanged = FALSE;
    if (strcasestr(i_pszText, "e_reconnect:") != nullptr) {
        // The options are stored before the reconnect is raised, so the reconnect cannot begin
        // without them.
        g_objDecoder.SetSwitchOptText(i_pszText);
        HandleSig(SIGUSR1);
    } else if (Is(i_pszText, "e_reconnect") || Is(i_pszText, "e_reload")) {
        HandleSig(SIGUSR1);
    } else if (Is(i_pszText, "e_png_overlay")) {
        g_objDecoder.NotifyPngOverlay();
    } else if (Is(i_pszText, "e_open_osd")) {
        g_objDecoder.NotifyOSDSwitch(TRUE);
    } else if (Is(i_pszText, "e_close_osd")) {
        g_objDecoder.NotifyOSDSwitch(FALSE);
    } else if (Is(i_pszText, "e_cec_system_standby")) {
        g_objDecoder.SendCECCommand(1);
    } else if (Is(i_pszText, "e_cec_one_touch_play")) {
        g_objDecoder.SendCECCommand(0);
    } else if (Is(i_pszText, "e_adjust_audio")) {
        AdjustAudio();
    } else if (Is(i_pszText, "e_reoutput_hdmi") || Is(i_pszText, "e_reselect")) {
        LOG_DEBUG("got an hdmi reoutput event.");
        // Both events need a successful reload, but "e_reselect" then re-outputs even if nothing
        // changed. "hdcp_enable" is re-read here without being compared, so a new value of that
        // key alone does not make "e_reoutput_hdmi" re-output.
        if (ReloadAndCompare({"hdmi_fource_output_format", g_szHDMIForceOutputFmt, g_szHDMILastForceOutputFmt},
                             "hdcp_enable", &bChanged) &&
            (bChanged || Is(i_pszText, "e_reselect")))
            g_objDecoder.NotifyHDMIReoutput();
    } else if (Is(i_pszText, "e_reoutput_dvi")) {
        LOG_DEBUG("got an e_reoutput_dvi event.");
        if (ReloadAndCompare({"dvi_fource_output_format", g_szDVIForceOutputFmt, g_szDVILastForceOutputFmt}, nullptr,
                             &bChanged) &&
            bChanged) {
            LOG_DEBUG("reoutput now.");
            g_objDecoder.NotifyDVIReoutput();
        }
    } else if (Is(i_pszText, "e_reoutput_vga")) {
        if (ReloadAndCompare({"vga_fource_output_format", g_szVGAForceOutputFmt, g_szVGALastForceOutputFmt}, nullptr,
                             &bChanged) &&
            bChanged)
            g_objDecoder.NotifyVGAReoutput();
    } else if (Is(i_pszText, "e_reoutput_ypbpr")) {
        if (ReloadAndCompare({"ypbpr_fource_output_format", g_szYPbPrForceOutputFmt, g_szYPBPRLastForceOutputFmt},
                             nullptr, &bChanged) &&
            bChanged)
            g_objDecoder.NotifyYPbPrReoutput();
    } else if (Is(i_pszText, "e_reoutput_cvbs")) {
        if (ReloadAndCompare({"cvbs_fource_output_format", g_szCVBSForceOutputFmt, g_szCVBSLastForceOutputFmt}, nullptr,
                             &bChanged) &&
            bChanged)
            g_objDecoder.NotifyCVBSReoutput();
    } else if (Is(i_pszText, "e_adjust_dec_mode")) {
        g_objDecoder.NotifyRestart();
    } else if (Is(i_pszText, "e_vw_change")) {
        g_objDecoder.NotifyVideoWallChange();
    } else if (Is(i_pszText, "e_vw_debug_true")) {
        g_objDecoder.SetVwDebug(TRUE);
    } else if (Is(i_pszText, "e_vw_debug_false")) {
        g_objDecoder.SetVwDebug(FALSE);
    } else if (Is(i_pszText, "e_vw_debug_print")) {
        g_objDecoder.PrintDecoderStatus("current info");
    } else {
        LOG_ERROR("receive a unsupport message:%s.", i_pszText);
    }
}

void PrintUsage(const char* i_pszName)
{
    printf("%s [options]\n", i_pszName);
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      Daemonize after startup\n");
}

// The text is copied under the table lock and parsed after its release. Names are tried before
// digits, and a text that is neither gives 0, which selects HDMI.
UInt32 GetDipSwValue()
{
    char szValue[sizeof(g_szDipSwitchValue)];
    {
        CParamTableLock objLock;
        SafeStrNCpy(szValue, g_szDipSwitchValue, sizeof(szValue));
    }
    // Each value is an index into OUTPUTS that leads back to the same name. CVBS uses 1, although
    // every odd index would select it.
    static const struct {
        const char* pszName;
        UInt32 u32Value;
    } NAMES[] = {{"HDMI", 0}, {"DVI-D", 4}, {"VGA", 2}, {"YPbPr", 6}, {"CVBS", 1}};
    for (const auto& stName : NAMES) {
        if (Is(szValue, stName.pszName))
            return stName.u32Value;
    }
    UInt32 u32Value = 0;
    // The leftmost digit is bit 0, so the text reads in reverse of usual binary: "001" gives 4
    // (DVI-D) and "110" gives 3 (CVBS). Characters after the third are ignored.
    for (UInt32 i = 0; i < 3; ++i) {
        if (szValue[i] == '1')
            u32Value |= 1U << i;
        else if (szValue[i] != '0')
            return 0; // also a text shorter than three digits
    }
    return u32Value;
}

UInt32 GetDipHwValue()
{
    // The pins are switched over before the data register is read, as the word is to show the
    // switch's levels.
    for (UInt32 u32Reg : DIP_PINMUX_REGS)
        HI_MPI_SYS_SetReg(u32Reg, 1);
    UInt32 u32Word = 0;
    HI_MPI_SYS_GetReg(DIP_DATA_REG, &u32Word);
    // The switch occupies bits 1 to 4 of the word: 0x0C gives 6, which OUTPUTS maps to YPbPr.
    return (u32Word >> 1) & 0xF;
}

void SetOutputSelectDVI()
{
    WriteOutputSelect(1);
}

void SetOutputSelectVGA()
{
    WriteOutputSelect(0);
}

// All rows go through one open descriptor, in table order. The pointer does not carry the number
// of rows, so the counts given by the callers (7, 9 and 2) must be changed together with the table
// sizes.
Bool WriteI2CRegs(const UInt8 (*i_pRows)[3], UInt32 i_u32Count)
{
    // kiv_i2c_open prints "open <path> failed:<reason>." itself.
    const int s32Fd = kiv_i2c_open(I2C_BUS);
    if (s32Fd < 0)
        return FALSE;
    Bool bResult = TRUE;
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        kiv_i2cinfo stInfo = {i_pRows[i][0], i_pRows[i][1], i_pRows[i][2], nullptr, 0};
        if (kiv_i2c_write_byte(s32Fd, &stInfo) < 0) {
            LOG_ERROR("write i2c failed, error <%s>!", strerror(errno));
            bResult = FALSE;
        }
    }
    close(s32Fd);
    return bResult;
}

Bool Init22393()
{
    return WriteI2CRegs(g_a22393Regs, 7);
}

Bool InitCS4272()
{
    return WriteI2CRegs(g_aCS4272Regs, 9);
}

Bool SetLineOutMute(Bool i_bMute)
{
    return WriteI2CRegs(i_bMute ? g_aCS4272MuteRegs : g_aCS4272UnMuteRegs, 2);
}

SInt32 OutputTypeOfDip(UInt32 i_u32Dip, const char** o_ppszText)
{
    // The mask keeps the index inside the eight rows, since the hardware switch delivers four
    // bits: 0xC becomes 4, DVI-D.
    const T_OutputRow& stRow = OUTPUTS[i_u32Dip & 7];
    if (o_ppszText != nullptr)
        *o_ppszText = stRow.pszText;
    return stRow.s32Type;
}

void SelectOutput()
{
    UInt32 u32Dip;
    // Only an exact lower-case "y" selects the board's switch; any other text falls back to the
    // setting.
    if (strcmp(g_szHwDipEnable, "y") == 0) {
        u32Dip = GetDipHwValue();
        printf(" === dip hw switch value: 0x%1x\n", u32Dip);
    } else {
        u32Dip = GetDipSwValue();
        printf(" === dip sw switch value: 0x%1x\n", u32Dip);
    }
    const T_OutputRow& stRow = OUTPUTS[u32Dip & 7];
    printf(" === got a %s output method\n", stRow.pszText);
    // Standard output may be buffered when it is not a terminal; the flush brings the lines out
    // now instead of much later.
    fflush(stdout);
    if (stRow.s32Type == CDecoder::OUTPUT_VGA)
        SetOutputSelectVGA();
    else if (stRow.s32Type == CDecoder::OUTPUT_DVI)
        SetOutputSelectDVI();
    g_objDecoder.SetOutputType(stRow.s32Type);

    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    objFile.Load(); // a damaged file is written anew
    objFile.SetParam(DEVICE_INFO_SECTION, "output_type", "string", stRow.pszText);
    // A failed save is only logged: the output is already selected by then and start-up goes on.
    if (objFile.Save() != 0)
        LOG_ERROR("save <%s> fail", DEVICE_INFO_FILE);
}

// Without this first fill the copies would still be zeroed, and the first re-output event would
// see any non-empty setting as a change.
void RecordForcedFormats()
{
    {
        CParamTableLock objLock;
        CopyLast(g_szHDMILastForceOutputFmt, g_szHDMIForceOutputFmt);
        CopyLast(g_szDVILastForceOutputFmt, g_szDVIForceOutputFmt);
        CopyLast(g_szVGALastForceOutputFmt, g_szVGAForceOutputFmt);
        CopyLast(g_szYPBPRLastForceOutputFmt, g_szYPbPrForceOutputFmt);
        CopyLast(g_szCVBSLastForceOutputFmt, g_szCVBSForceOutputFmt);
        CopyLast(g_szLastForceOutputCS, g_szForceOutputCS[0]);
    }
    CDecoder::WriteForceOutputKeys();
}

void InitAudioChips()
{
    // The chips are programmed while their audio clocks run.
    CAO objAO(CHIP_CLOCK_AO);
    objAO.m_SampleRate = AUDIO_SAMPLE_RATE_48000;
    objAO.m_BitWidth = AUDIO_BIT_WIDTH_16;
    objAO.Start();
    if (!Init22393())
        LOG_ERROR(" == init 22393 chip failed\n");
    // This must come before the mute setting below, because its table writes 0x00 to registers 4
    // and 5 and would undo a mute. A chip that fails is logged and the remaining steps still run.
    if (!InitCS4272())
        LOG_ERROR(" == init CS4272 chip failed\n");
    // The event task, already listening, may reload it meanwhile.
    SetLineOutMute(CopyParam(g_szLineOut1Mute) == "y" ? TRUE : FALSE);
    objAO.Stop();
}

// The hooks are set on the classes, not on single objects, and are passed by address, so both hook
// objects must live as long as any receiver or writer may call them.
void InstallStreamHooks()
{
    CStreamReceiver::SetHooks(&g_objDecoderReceiverHooks);
    CAVStreamWriter::SetHooks(&g_objOskerinWriterHooks);
}

} // namespace ipdecoder
