/*
 * Drives the analogue audio hardware over I2C and one GPIO register. InitCodecRegs puts fixed
 * register tables into the two codecs; after that LoadConfig turns the settings' text into a mute
 * flag and a clamped volume, and ApplyLineOut turns these into a register value plus a software
 * gain for g_objAudioMixSender. Loading alone changes nothing audible, so ApplyLineOut has to
 * follow it. Source selection goes straight to the GPIO register and shares no state with the
 * line-out settings.
 */
#include "audiocardcontroller.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/thread.h"
#include "baselib/xmlparamfile.h"
#include "mpp/kivi2c.h"
#include "mpp/pca9547.h"

#include "audiocardmixer.h"
#include "mpi_reg.h"

const UInt8 g_a22393Regs[8][3] = {{0xD2, 0x08, 0x02}, {0xD2, 0x0A, 0x02}, {0xD2, 0x0E, 0x0A}, {0xD2, 0x0F, 0x54},
                                  {0xD2, 0x10, 0x55}, {0xD2, 0x11, 0x00}, {0xD2, 0x12, 0x1D}, {0xD2, 0x13, 0x40}};
// Registers 0x04 and 0x05 start at 0x80, the mute bit, so the line out stays silent until
// ApplyLineOut writes the settings' value.
const UInt8 g_aCS4272DAInitRegs[9][3] = {{0x22, 0x00, 0x00}, {0x22, 0x01, 0x01}, {0x22, 0x02, 0x80},
                                         {0x22, 0x03, 0x29}, {0x22, 0x04, 0x80}, {0x22, 0x05, 0x80},
                                         {0x22, 0x06, 0x10}, {0x22, 0x07, 0x02}, {0x22, 0x08, 0x00}};
const UInt8 g_aCS4272ADInitRegs[9][3] = {{0x20, 0x00, 0x00}, {0x20, 0x01, 0x28}, {0x20, 0x02, 0x00},
                                         {0x20, 0x03, 0x00}, {0x20, 0x04, 0x00}, {0x20, 0x05, 0x00},
                                         {0x20, 0x06, 0x10}, {0x20, 0x07, 0x02}, {0x20, 0x08, 0x00}};
const UInt8 g_aCS4272DAMuteRegs[2][3] = {{0x22, 0x04, 0x80}, {0x22, 0x05, 0x80}};

namespace {
const char* const I2C_DEV = "/dev/i2c-0";
const char* const SECTION = "CHANNEL_1";
// GPIO data register of the analogue audio-source line (bit 7).
const UInt32 AUDIO_SOURCE_REG = 0x20200200;
const UInt32 CODEC_BUS = 1;
const UInt32 CODEC_CHANNEL = 1; // control 8 on the first multiplexer
const UInt8 MUTE_BIT = 0x80;
const SInt32 VOLUME_MAX = 12;
// 6 - (-121) = 127 just fills the seven attenuation bits, so a lower minimum would not fit the
// register.
const SInt32 VOLUME_MIN = -121;
// The codec attenuates from this volume down; above it the mix sender amplifies.
const SInt32 VOLUME_UNITY = 6;
} // namespace

CAudioCardController::CAudioCardController() : m_bLineOutMute(FALSE), m_s32LineOutVolume(0), m_u32AudioSource(0) {}

CAudioCardController::~CAudioCardController() = default;

SInt32 CAudioCardController::WriteRegs(UInt32 i_u32Bus, UInt32 i_u32Channel, const UInt8 (*i_pRows)[3],
                                       UInt32 i_u32Count)
{
    int fd = kiv_i2c_open(I2C_DEV);
    if (fd < 0)
        return 0;
    SInt32 s32Result = 1;
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        if (i_u32Bus == 1 || i_u32Bus == 2) {
            UInt8 u8Mux = i_u32Bus == 1 ? 0xE0 : 0xE8;
            if (WriteByte2(fd, u8Mux, UInt8(i_u32Channel + 7), i_pRows[i], FALSE) < 0)
                LOG_ERROR("write i2c failed, error <%s>!", strerror(errno));
        } else {
            kiv_i2cinfo stInfo = {i_pRows[i][0], i_pRows[i][1], i_pRows[i][2], nullptr, 0};
            if (kiv_i2c_write_byte(fd, &stInfo) < 0) {
                LOG_ERROR("write i2c failed, error <%s>!", strerror(errno));
                s32Result = 0;
            }
        }
    }
    close(fd);
    return s32Result;
}

SInt32 CAudioCardController::InitCodecRegs()
{
    SInt32 s32Result = WriteRegs(CODEC_BUS, CODEC_CHANNEL, g_a22393Regs, 8);
    SInt32 s32Da = WriteRegs(CODEC_BUS, CODEC_CHANNEL, g_aCS4272DAInitRegs, 9);
    SInt32 s32Ad = WriteRegs(CODEC_BUS, CODEC_CHANNEL, g_aCS4272ADInitRegs, 9);
    CThread::SleepMs(100);
    return s32Da && s32Ad ? s32Result : 0;
}

SInt32 CAudioCardController::LoadConfig()
{
    // The mute buffer holds one character: a longer value ("Yes") would read
    // as the default there, so its first character is taken as written.
    char szMute[64] = "";
    Bool bMuteWritten = FALSE;
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        if (objFile.Load() != 0 || objFile.ParseFailed()) {
            LOG_ERROR("parse the xml failed");
            return 0;
        }
        bMuteWritten = objFile.GetParam(SECTION, "line_out_1_mute", szMute, sizeof(szMute));
    }
    static const stParamKey LINE_OUT_KEYS[] = {{SECTION, "line_out_1_mute"}, {SECTION, "line_out_1_volume"}};
    char chMute = 'n';
    // strtol gives 0, thus 0 dB, for text that does not start with a number.
    long s64Volume = 0;
    // The values go to locals inside the callback, and the members change only after a successful
    // reload, so a failure leaves the old settings whole.
    if (!ReloadParams(LINE_OUT_KEYS, 2, [&] {
            chMute = bMuteWritten ? szMute[0] : g_szLineOut1Mute[0];
            s64Volume = strtol(g_szLineOut1Volume, nullptr, 10);
        }))
        return 0;
    // Clamped before it is narrowed, so ten digits cannot wrap into range.
    if (s64Volume > VOLUME_MAX)
        s64Volume = VOLUME_MAX;
    if (s64Volume < VOLUME_MIN + 1)
        s64Volume = VOLUME_MIN;
    CMutexGuard objGuard(&m_objMutex);
    // Only the first character counts, in either case. The cast keeps negative char values away
    // from tolower, which is undefined for them.
    m_bLineOutMute = tolower(static_cast<unsigned char>(chMute)) == 'y';
    m_s32LineOutVolume = SInt32(s64Volume);
    return 1;
}

void CAudioCardController::ApplyLineOut()
{
    // Held across the bus writes, so two threads cannot interleave their rows, and the register
    // value and the gain come from the same pair of settings.
    CMutexGuard objGuard(&m_objMutex);
    UInt8 u8Value = m_bLineOutMute ? MUTE_BIT : 0;
    // At 0 dB this adds 6 - 0 = 6, giving 0x06, or 0x86 when muted; at -121 dB it adds 0x7F. Above
    // 6 dB nothing is added, so the codec does not attenuate.
    if (m_s32LineOutVolume <= VOLUME_UNITY)
        u8Value = UInt8(u8Value + ((VOLUME_UNITY - m_s32LineOutVolume) & 0x7F));
    // Rows of our own: two threads never write each other's values.
    UInt8 au8Rows[2][3];
    memcpy(au8Rows, g_aCS4272DAMuteRegs, sizeof(au8Rows));
    au8Rows[0][2] = u8Value;
    au8Rows[1][2] = u8Value;
    WriteRegs(CODEC_BUS, CODEC_CHANNEL, au8Rows, 2);
    // A volume of 12 dB gives a gain of 6 here; 6 dB or less gives 0, which also takes back an
    // earlier gain.
    g_objAudioMixSender.m_s32LineOutGainDb = m_s32LineOutVolume > VOLUME_UNITY ? m_s32LineOutVolume - VOLUME_UNITY : 0;
}

SInt32 CAudioCardController::SetAudioSourceGpio(UInt32 i_u32Source)
{
    HI_MPI_SYS_SetReg(AUDIO_SOURCE_REG, i_u32Source == 1 ? 0x80 : 0);
    return 1;
}

SInt32 CAudioCardController::SelectAudioSource(UInt32 i_u32Source)
{
    SInt32 s32Ret = SetAudioSourceGpio(i_u32Source);
    if (s32Ret)
        m_u32AudioSource = i_u32Source;
    return s32Ret;
}

SInt32 CAudioCardController::ApplyAudioSource(Bool i_bForceZero)
{
    // Forcing zero leaves m_u32AudioSource alone, so a later call with FALSE returns to the
    // selected source.
    return SetAudioSourceGpio(i_bForceZero ? 0 : m_u32AudioSource);
}
