// The encoder-recorder's analogue audio: a CS4272 codec (DA half for the
// line out, AD half for the analogue input) and a second codec chip, all on
// "/dev/i2c-0" behind the PCA9547 at 0xE0 (control 8), and the SoC GPIO line
// that picks the analogue audio source. One object, g_objAudioController:
// main writes the codecs' start-up registers, "e_adjust_audio" re-applies
// the line-out settings, the encode controller switches the source.
#ifndef PELVAR_AUDIOCARDCONTROLLER_H
#define PELVAR_AUDIOCARDCONTROLLER_H

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

// Register rows {8-bit device address, register, value}, written in order.
extern const UInt8 g_a22393Regs[8][3];
extern const UInt8 g_aCS4272DAInitRegs[9][3];
extern const UInt8 g_aCS4272ADInitRegs[9][3];
// The DA half's two channel volumes (0x04, 0x05: bit 7 mutes, bits 6-0
// attenuate in 1 dB steps) as they stand at start-up; ApplyLineOut writes
// its own copy of these rows with the settings' value.
extern const UInt8 g_aCS4272DAMuteRegs[2][3];

class CAudioCardController
{
public:
    CAudioCardController();
    ~CAudioCardController();
    CAudioCardController(const CAudioCardController&) = delete;
    CAudioCardController& operator=(const CAudioCardController&) = delete;

    // Writes the three start-up tables in order, then waits 100 ms. The
    // second codec's result when both CS4272 tables went through, else 0.
    SInt32 InitCodecRegs();
    // Re-reads "line_out_1_mute" and "line_out_1_volume"; 0 when the
    // parameter file cannot be parsed (the settings stay), else 1.
    SInt32 LoadConfig();
    // Writes mute and volume to the DA half's channel volumes and the
    // volume above 6 dB to the mix sender's line-out gain.
    void ApplyLineOut();
    // Source 1 (the first VGA input's audio) puts 0x80 on the GPIO line,
    // any other 0; the source is remembered.
    SInt32 SelectAudioSource(UInt32 i_u32Source);
    // The remembered source again, or source 0 when i_bForceZero.
    SInt32 ApplyAudioSource(Bool i_bForceZero);
    SInt32 SetAudioSourceGpio(UInt32 i_u32Source);
    // Writes the rows through the multiplexer at 0xE0 (bus 1) or 0xE8 (bus
    // 2) with control i_u32Channel + 7, other buses directly; a failed row is
    // logged and the next one still written. 0 when the bus cannot be opened
    // or a direct row failed, else 1.
    SInt32 WriteRegs(UInt32 i_u32Bus, UInt32 i_u32Channel, const UInt8 (*i_pRows)[3], UInt32 i_u32Count);

    // Holds the line-out settings together: LoadConfig and ApplyLineOut run
    // on the main and the event threads.
    CMutex m_objMutex;
    Bool m_bLineOutMute;       // under m_objMutex
    SInt32 m_s32LineOutVolume; // dB, -121 to 12; under m_objMutex
    UInt32 m_u32AudioSource;   // last selected source
};

extern CAudioCardController g_objAudioController;

#endif
