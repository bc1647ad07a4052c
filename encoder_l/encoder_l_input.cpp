// The board's one-time set-up and the input switch of CEncoder_l.
#include <cstdlib>
#include <cstring>

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp_bind.h"

#include "extdrv_adv7441/adv7441.h"

#include "encoder/input_detector.h"

#include "encoder_l.h"
#include "mpi_reg.h"

namespace {

const char* const I2C_BUS = "/dev/i2c-0";
const UInt32 SWITCH_SETTLE_MS = 50;
const UInt32 PULSE_MS = 200;

// A register write; a failure is logged with the step's text.
void SetReg(UInt32 i_u32Addr, UInt32 i_u32Value, const char* i_pszFailed)
{
    SInt32 s32Ret = HI_MPI_SYS_SetReg(i_u32Addr, i_u32Value);
    if (s32Ret != 0)
        LOG_ERROR("%s err:%0x", i_pszFailed, static_cast<UInt32>(s32Ret));
}

// A direction register with bits set. An unreadable register is left
// alone: a guessed word written back could turn other lines around.
void SetDirBits(UInt32 i_u32Addr, UInt32 i_u32Bits, const char* i_pszGetFailed, const char* i_pszSetFailed)
{
    UInt32 u32Dir = 0;
    SInt32 s32Ret = HI_MPI_SYS_GetReg(i_u32Addr, &u32Dir);
    if (s32Ret != 0) {
        LOG_ERROR("%s err:%0x", i_pszGetFailed, static_cast<UInt32>(s32Ret));
        return;
    }
    SetReg(i_u32Addr, u32Dir | i_u32Bits, i_pszSetFailed);
}

// One switch bit; a failed read counts as 0.
UInt32 ReadSwitchBit(UInt32 i_u32Addr, const char* i_pszFailed)
{
    UInt32 u32Value = 0;
    SInt32 s32Ret = HI_MPI_SYS_GetReg(i_u32Addr, &u32Value);
    if (s32Ret != 0) {
        LOG_ERROR("%s err:%0x", i_pszFailed, static_cast<UInt32>(s32Ret));
        return 0;
    }
    return u32Value;
}

// "source_select" names by prefix, in the order they are tried.
const struct {
    const char* pszPrefix;
    SInt32 s32Code;
} SELECT_PREFIXES[] = {
    {"dvid1", LITE_SRC_DVID1}, {"hdmi1", LITE_SRC_HDMI1},   {"vga1", LITE_SRC_VGA1},
    {"cvbs1", LITE_SRC_CVBS1}, {"ypbpr1", LITE_SRC_YPBPR1},
};

} // namespace

Bool CEncoder_l::StartWork()
{
    int s32Fd = open(I2C_BUS, O_RDWR | O_CLOEXEC);
    if (s32Fd < 0) {
        LOG_ERROR("open %s failed:<%s>.", I2C_BUS, strerror(errno));
        return FALSE;
    }
    if (adv7441_select_edid(s32Fd, 0, 0) < 0)
        LOG_ERROR("initialize adv7441 <%u> internal EDID flag for hdmi failed", 0u);
    close(s32Fd);

    LoadVencConfig(nullptr);
    Bool bOk = m_objVPSS.Start(TRUE);
    if (!bOk)
        return bOk;
    BindVPSS2VENC(&m_objVPSS, &m_objVenc, VPSS_CHN_MAIN);
    BindVPSS2VENC(&m_objVPSS, &m_objPreviewVenc, VPSS_CHN_PREVIEW);
    m_objMjpegEncoder.BindVPSS(&m_objVPSS, VPSS_CHN_MJPEG);
    m_bVencBound = TRUE;

    switch (g_eTXDeviceType) {
    case LITE_MODEL_CORVAN: {
        // Both HDMI inputs get their EDID once, whichever the switch selects.
        CHDMIInputDetector objFirst(0, FALSE);
        CHDMIInputDetector objSecond(1, FALSE);
        (void)objFirst.Initialize(true);
        (void)objSecond.Initialize(true);
        GetInputSrc(LITE_MODEL_CORVAN);
        break;
    }
    case LITE_MODEL_CORVEL:
    case LITE_MODEL_MERION:
    case LITE_MODEL_MERISK: GetInputSrc(g_eTXDeviceType); break;
    default: KIV_ASSERT_MSG(false, "Bool CEncoder_l::StartWork()");
    }
    return TRUE;
}

void CEncoder_l::GetInputSrc(UInt32 i_u32Model)
{
    if (i_u32Model != LITE_MODEL_CORVAN && i_u32Model != LITE_MODEL_CORVEL && i_u32Model != LITE_MODEL_MERION &&
        i_u32Model != LITE_MODEL_MERISK) {
        LOG_ERROR("GetInputSrc dev type err");
        return;
    }
    SetReg(LITE_REG_GPIO6_0_MUX, 0, "SetReg:GPIO6_0_REUSE_REG_ADDR");
    SetReg(LITE_REG_GPIO6_1_MUX, 0, "SetReg:GPIO6_1_REUSE_REG_ADDR");
    SetReg(LITE_REG_GPIO6_2_MUX, 0, "SetReg:GPIO6_2_REUSE_REG_ADDR");
    SleepMs(SWITCH_SETTLE_MS);

    if (i_u32Model == LITE_MODEL_CORVAN) {
        // A two-position switch on bit 2: VGA or the first HDMI input.
        UInt32 u32Value = 0;
        SInt32 s32Ret = HI_MPI_SYS_GetReg(LITE_REG_GPIO6_2, &u32Value);
        if (s32Ret != 0) {
            LOG_ERROR("GetReg-1:GPIO6_2_ADDR err:%0x", static_cast<UInt32>(s32Ret));
            m_s32InputSrc = LITE_SRC_HDMI1;
            return;
        }
        LOG_INFO("GetReg-1:GPIO6_2_ADDR reg:%0x", u32Value);
        m_s32InputSrc = u32Value == 4 ? LITE_SRC_VGA1 : LITE_SRC_HDMI1;
        return;
    }

    const UInt32 u32Bit2 = ReadSwitchBit(LITE_REG_GPIO6_2, "GetReg-1:GPIO6_2_ADDR");
    const UInt32 u32Bit1 = ReadSwitchBit(LITE_REG_GPIO6_1, "GetReg-1:GPIO6_1_ADDR");
    const UInt32 u32Bit0 = ReadSwitchBit(LITE_REG_GPIO6_0, "GetReg-1:GPIO6_0_ADDR");
    LOG_INFO("GetReg: reg:%0x:%0x:%0x", u32Bit2, u32Bit1, u32Bit0);
    // The masked reads hold each bit in its place: their sum is the position.
    switch (u32Bit2 + u32Bit1 + u32Bit0) {
    case 0: m_s32InputSrc = LITE_SRC_DVID1; break;
    case 1: m_s32InputSrc = LITE_SRC_HDMI1; break;
    case 2: m_s32InputSrc = LITE_SRC_VGA1; break;
    case 3: m_s32InputSrc = LITE_SRC_YPBPR1; break;
    case 4: m_s32InputSrc = LITE_SRC_CVBS1; break;
    default:
        LOG_WARN("GetInputSrc err, set default dvid");
        m_s32InputSrc = LITE_SRC_DVID1;
        break;
    }

    // GPIO2 bits 1 and 2: a 200 ms low pulse, then high.
    SetReg(LITE_REG_GPIO2_1_MUX, 0, "SetReg:GPIO2_1_REUSE_REG_ADDR");
    SetReg(LITE_REG_GPIO2_2_MUX, 0, "SetReg:GPIO2_2_REUSE_REG_ADDR");
    SetDirBits(LITE_REG_GPIO2_DIR, 0x6, "GetReg:GPIO2_N_DIR_ADDR", "SetReg:GPIO2_N_DIR_ADDR");
    SetReg(LITE_REG_GPIO2_1, 0, "SetReg:GPIO2_1_ADDR low");
    SetReg(LITE_REG_GPIO2_2, 0, "SetReg:GPIO2_2_ADDR low");
    SleepMs(PULSE_MS);
    SetReg(LITE_REG_GPIO2_1, 2, "SetReg:GPIO2_1_ADDR high");
    SetReg(LITE_REG_GPIO2_2, 4, "SetReg:GPIO2_2_ADDR high");
    SleepMs(PULSE_MS);

    // GPIO1 bit 0: the audio source, HDMI audio only for the first HDMI input.
    SetReg(LITE_REG_GPIO1_0_MUX, 0, "SetReg:GPIO1_0_REUSE_REG_ADDR");
    SetDirBits(LITE_REG_GPIO1_DIR, 0x1, "GetReg:GPIO1_N_DIR_ADDR", "SetReg:GPIO1_N_DIR_ADDR");
    if (m_s32InputSrc == LITE_SRC_HDMI1)
        SetReg(LITE_REG_GPIO1_0, 0, "SetReg:GPIO1_0_ADDR low(audio hdmi)");
    else
        SetReg(LITE_REG_GPIO1_0, 1, "SetReg:GPIO1_0_ADDR high(audio line in)");

    // GPIO1 bits 1 and 3 and GPIO8 bit 2: the lines the detectors drive
    // around an EDID write become outputs.
    SetReg(LITE_REG_GPIO1_1_MUX, 0, "SetReg:GPIO1_1_REUSE_REG_ADDR");
    SetReg(LITE_REG_GPIO1_3_MUX, 0, "SetReg:GPIO1_3_REUSE_REG_ADDR");
    SetDirBits(LITE_REG_GPIO1_DIR, 0xA, "GetReg:GPIO1_N_DIR_ADDR", "SetReg:GPIO1_N_DIR_ADDR");
    SetReg(LITE_REG_GPIO8_2_MUX, 0, "SetReg:GPIO8_2_REUSE_REG_ADDR");
    SetDirBits(LITE_REG_GPIO8_DIR, 0x4, "GetReg:GPIO8_N_DIR_ADDR", "SetReg:GPIO8_N_DIR_ADDR");
}

SInt32 CEncoder_l::GetSelectedSource()
{
    char szSelect[64];
    {
        CParamTableLock objLock;
        snprintf(szSelect, sizeof(szSelect), "%s", g_szch_select[m_s32EncoderID]);
    }
    for (const auto& stPrefix : SELECT_PREFIXES) {
        if (strncasecmp(szSelect, stPrefix.pszPrefix, strlen(stPrefix.pszPrefix)) == 0)
            return stPrefix.s32Code;
    }
    return LITE_SRC_NONE;
}

void CEncoder_l::SaveSourceSelect(SInt32 i_s32Src)
{
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        // A file that does not parse is left as it is: saving the empty
        // document would wipe every other setting.
        if (objFile.Load() != 0 || objFile.ParseFailed()) {
            LOG_ERROR("parse the xml failed");
            return;
        }
        const char* pszName = SourceName(i_s32Src);
        if (pszName != nullptr)
            objFile.SetParam("CHANNEL_1", "source_select", "string", pszName);
        objFile.Save();
    }
    // The buffers from the file as saved (its lock released first: the
    // reload takes it again before the table's).
    (void)ReloadAllParams();
}
