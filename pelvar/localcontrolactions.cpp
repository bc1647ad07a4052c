/*
 * Carries out the control actions on the real objects: most methods of CProgramControlActions hand
 * the call to the encoder, plug detector, recorder or USB detector given at construction.
 * ApplyHDCPSettings does its own work, in a fixed order: reload the keys, copy the wanted states
 * under the table lock, read the registers, then write those that differ. Main also calls it
 * directly at start-up, once the parameters are loaded.
 */
#include "localcontrolactions.h"

#include <cstdio>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/paramtable.h"

#include "recorder/usbdetect.h"

#include "audiocardcontroller.h"
#include "encoder7844.h"
#include "epf021acontroller.h"
#include "mpi_reg.h"
#include "plugdetect.h"
#include "tsrecord.h"

namespace {
// Each input's HDCP line: a GPIO data register whose address selects its
// one bit (offset = bit value x 4); the line reads 0 while HDCP is enabled.
const struct {
    const char* pszKey;
    char* pszBuffer;
    // For "hdcp_enable_hdmi1" the offset 0x80 is 0x20 x 4, so the register reaches bit 0x20 alone,
    // and writing 0x20 sets it. A new row must keep this relation between address and off value.
    UInt32 u32Reg;
    UInt32 u32Off; // written when HDCP is off
} s_aHdcpLines[] = {
    {"hdcp_enable_hdmi1", g_szHDCPEnableHDMI1[0], 0x201C0080, 0x20},
    {"hdcp_enable_hdmi2", g_szHDCPEnableHDMI2[0], 0x201C0020, 0x08},
    {"hdcp_enable_hdmi3", g_szHDCPEnableHDMI3[0], 0x201E0080, 0x20},
    {"hdcp_enable_hdmi4", g_szHDCPEnableHDMI4[0], 0x201E0020, 0x08},
    {"hdcp_enable_hdmi5", g_szHDCPEnableHDMI5[0], 0x201E0010, 0x04},
    {"hdcp_enable_hdmi6", g_szHDCPEnableHDMI6[0], 0x201C0200, 0x80},
    {"hdcp_enable_dp", g_szHDCPEnableDP[0], 0x201C0100, 0x40},
    {"hdcp_enable_hdbt", g_szHDCPEnableHDBT[0], 0x20190100, 0x40},
};
} // namespace

CControlActions& ProgramControlActions()
{
    // Built on the first call; it stores only the addresses of the global objects.
    static CProgramControlActions s_objActions(&g_objEncoder7844, &g_objPlugDetect, &g_objTsRecord, &g_objUsbDetecter);
    return s_objActions;
}

void ApplyHDCPSettings()
{
    // The wanted states, copied while the table is locked: the other
    // threads reload the buffers at any time. A file that does not parse
    // leaves them as they were.
    const size_t LINES = sizeof(s_aHdcpLines) / sizeof(s_aHdcpLines[0]);
    // All the keys go into one ReloadParams call instead of one call per line.
    stParamKey astKeys[LINES];
    for (size_t i = 0; i < LINES; ++i)
        astKeys[i] = {"CHANNEL_1", s_aHdcpLines[i].pszKey};
    (void)ReloadParams(astKeys, UInt32(LINES), nullptr, "######parse the xml failed");
    Bool abWanted[LINES];
    {
        // Held for the copy only, so the register accesses below do not keep other threads from
        // the table.
        CParamTableLock objParamLock;
        for (size_t i = 0; i < LINES; ++i)
            abWanted[i] = s_aHdcpLines[i].pszBuffer[0] == 'y';
    }
    UInt32 au32Now[sizeof(s_aHdcpLines) / sizeof(s_aHdcpLines[0])];
    Bool abRead[sizeof(s_aHdcpLines) / sizeof(s_aHdcpLines[0])];
    // Each line is read before any is written, and a failed read is remembered so that its unset
    // value is never used.
    for (size_t i = 0; i < sizeof(s_aHdcpLines) / sizeof(s_aHdcpLines[0]); ++i)
        abRead[i] = HI_MPI_SYS_GetReg(s_aHdcpLines[i].u32Reg, &au32Now[i]) == 0;
    for (size_t i = 0; i < sizeof(s_aHdcpLines) / sizeof(s_aHdcpLines[0]); ++i) {
        // A line whose state cannot be read is left as it is.
        if (!abRead[i])
            continue;
        // Any reading other than 0 counts as off. For HDMI1, wanted on with 0x20 read writes 0,
        // wanted off with 0 read writes 0x20, and the other two cases skip the write.
        const Bool bWanted = abWanted[i];
        UInt32 u32Value = 0;
        if (bWanted && au32Now[i] != 0)
            u32Value = 0;
        else if (!bWanted && au32Now[i] == 0)
            u32Value = s_aHdcpLines[i].u32Off;
        else
            continue;
        HI_MPI_SYS_SetReg(s_aHdcpLines[i].u32Reg, u32Value);
        if (i == 0)
            printf("set 0x%x to 0x%x\n", s_aHdcpLines[i].u32Reg, u32Value);
    }
}

// The pointers are borrowed: nothing here deletes them, and the methods use them unchecked, so the
// four objects must exist for as long as calls are made.
CProgramControlActions::CProgramControlActions(CEncoder7844* i_pEncoder, CPlugDetect* i_pPlugDetect,
                                               CTSRecord* i_pRecord, CUsbDetect* i_pUsbDetect)
    : m_pEncoder(i_pEncoder), m_pPlugDetect(i_pPlugDetect), m_pRecord(i_pRecord), m_pUsbDetect(i_pUsbDetect)
{
}

Bool CProgramControlActions::ReloadParam(const char* i_pszKey)
{
    // No error text is passed; the callers in localcontrol.cpp log a failure themselves.
    const stParamKey stKey = {"CHANNEL_1", i_pszKey};
    return ReloadParams(&stKey, 1, nullptr, nullptr);
}

void CProgramControlActions::AdjustFrontEnd()
{
    CEPF021AController::Adjust();
}

void CProgramControlActions::SendSinkCec(SInt32 i_s32Command)
{
    m_pEncoder->SendSinkCec(i_s32Command);
}

void CProgramControlActions::RequestReselect()
{
    m_pEncoder->RequestReselect();
}

void CProgramControlActions::RequestHdmiReoutput()
{
    m_pEncoder->RequestHdmiReoutput();
}

void CProgramControlActions::RequestMjpegSet()
{
    m_pEncoder->RequestMjpegSet();
}

void CProgramControlActions::SetPlayControl(UInt32 i_u32Request)
{
    m_pEncoder->SetPlayControl(i_u32Request);
}

void CProgramControlActions::ShowRecordLine()
{
    T_OsdInfo stInfo;
    // Clears the fields that are not set below.
    memset(&stInfo, 0, sizeof(stInfo));
    // Bit 0 of the source's HDCP status picks the text, and it is read once per call, so a later
    // change does not alter a line already shown.
    snprintf(stInfo.szText, sizeof(stInfo.szText), "%s", (g_u32SrcHDCPStatus.load() & 1) ? "HDCP" : "REC");
    stInfo.u32Color = CEncoder7844::REC_PLAY_COLOR;
    m_pEncoder->DisplayVarInfo(&stInfo);
}

void CProgramControlActions::HideWorkModeInfo()
{
    m_pEncoder->HideWorkModeInfo();
}

void CProgramControlActions::ButtonSelect()
{
    m_pPlugDetect->ButtonSelect();
}

void CProgramControlActions::SetPlugDetectEnable(Bool i_bEnable)
{
    m_pPlugDetect->SetEnable(i_bEnable);
}

void CProgramControlActions::AdjustAudio()
{
    // The settings are loaded before they are applied, the same order as at start-up.
    g_objAudioController.LoadConfig();
    g_objAudioController.ApplyLineOut();
}

// The leading :: selects the free function; without it the method would call itself without end.
void CProgramControlActions::ApplyHDCPSettings()
{
    ::ApplyHDCPSettings();
}

Bool CProgramControlActions::IsDiskMounted()
{
    return m_pUsbDetect->IsUDiskReady();
}

UInt32 CProgramControlActions::GetDiskSpace()
{
    return m_pUsbDetect->GetUDiskSpace();
}

Bool CProgramControlActions::StartRecord()
{
    return m_pRecord->StartRecord();
}

void CProgramControlActions::StopRecord()
{
    m_pRecord->StopRecord();
}
