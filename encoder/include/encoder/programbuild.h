// How the lower libraries behave in the program that runs them. The stream
// senders, the read-and-send objects and the audio mix sender are one source
// for every program, and the few places where programs differ read one named
// setting of T_ProgramBuild; the device types, the media chip, the status
// items and the time-out scan are the other per-program state below the
// programs. A program states all of it in one T_ProgramProfile and applies it
// once at start-up, before any of these libraries runs, and keeps it for the
// life of the process. Both have an empty default: every setting off, every
// library as it starts.
#ifndef ENCODER_PROGRAMBUILD_H
#define ENCODER_PROGRAMBUILD_H

#include "baselib/devicetypes.h"
#include "baselib/ostypes.h"
#include "mpp/mpp.h"

#include "common/statistics.h"

// Fields are set by name (each setter gives a copy with its setting on, so
// they chain: T_ProgramBuild().RawStreamsOnly()), never by position: two
// settings given in the wrong order would otherwise compile into another
// program.
struct T_ProgramBuild {
    constexpr T_ProgramBuild() {}

    // The TS sender tees the HD program to the record sink (in record work
    // mode, from a key output on, never for a protected source). Without it
    // work mode, key start and protection are never looked at.
    Bool bRecorderTee = FALSE;
    // The read-and-send factory builds the raw object whatever the transport
    // setting says (logged as type 0).
    Bool bRawStreamsOnly = FALSE;
    // The TS object opens its main sender with sending off, until the
    // controller enables it; otherwise it sends from its first chunk.
    Bool bMainSendsWhenEnabled = FALSE;
    // A device-type-6 audio task mixes the microphone into the stream audio,
    // which reaches the TS main sender through a hand-over sender. Without
    // it the task gets no microphone, and on TS the main sender itself.
    Bool bAudioHandOver = FALSE;
    // The mix sender queues HDMI frames and mixes them with the microphone's
    // on its thread. Without it HDMI frames pushed to it are dropped and its
    // thread sends each microphone-side frame as it is.
    Bool bMixHdmiWithMic = FALSE;
    // The mix sender passes audio on directly: its thread runs from Init to
    // Uninit, HDMI frames are sent at once on the reader's thread, each
    // microphone-side frame goes whole at its input's rate, and the main
    // stream gets audio only while its main-stream switch is set.
    Bool bMixPassThrough = FALSE;
    // The second local output plays with the line-out gain; otherwise both
    // play unscaled.
    Bool bLineOutGain = FALSE;

    constexpr T_ProgramBuild RecorderTee() const { return With(&T_ProgramBuild::bRecorderTee); }
    constexpr T_ProgramBuild RawStreamsOnly() const { return With(&T_ProgramBuild::bRawStreamsOnly); }
    constexpr T_ProgramBuild MainSendsWhenEnabled() const { return With(&T_ProgramBuild::bMainSendsWhenEnabled); }
    constexpr T_ProgramBuild AudioHandOver() const { return With(&T_ProgramBuild::bAudioHandOver); }
    constexpr T_ProgramBuild MixHdmiWithMic() const { return With(&T_ProgramBuild::bMixHdmiWithMic); }
    constexpr T_ProgramBuild MixPassThrough() const { return With(&T_ProgramBuild::bMixPassThrough); }
    constexpr T_ProgramBuild LineOutGain() const { return With(&T_ProgramBuild::bLineOutGain); }

private:
    // A copy with one more setting on; constant, so that a program's build
    // is made before any constructor of the program runs.
    constexpr T_ProgramBuild With(Bool T_ProgramBuild::*i_pbField) const
    {
        T_ProgramBuild stBuild = *this;
        stBuild.*i_pbField = TRUE;
        return stBuild;
    }
};

// Selects the settings (kept by the caller for the life of the process);
// nullptr selects the empty default again. A program selects them only
// through its profile (ApplyProgramProfile below); the libraries' tests
// select one directly.
void SelectProgramBuild(const T_ProgramBuild* i_pBuild);
const T_ProgramBuild& ProgramBuild();

// Every per-program state of the lower libraries, by name. The defaults are
// the libraries' own start values, so a field a program leaves alone keeps
// what the library has without it.
struct T_ProgramProfile {
    T_ProgramProfile() {}

    // The streaming modules' settings.
    T_ProgramBuild stStreams;
    // The device types the shared code asks (g_eTXDeviceType,
    // g_eRXDeviceType, values of baselib/devicetypes.h).
    UInt32 u32TxDeviceType = TX_DEVICE_NONE;
    UInt32 u32RxDeviceType = RX_DEVICE_DECODER;
    // The media chip the wrappers size their buffers for.
    MPP_CHIP_E eChip = MPP_CHIP_HI3531;
    // The program's own status items (a table that lives as long as the
    // program); none: the full list.
    const T_StatStartItem* pStatItems = nullptr;
    UInt32 u32StatItems = 0;
    // The time-out scan's fixed period and margin (CTimeoutTask::
    // SetScanConstants); 0 and 0: the runtime's own.
    SInt64 s64ScanPeriodMs = 0;
    SInt64 s64ScanMarginMs = 0;
};

// Applies the profile to every library it names, once, before the runtime
// starts; the streaming settings are kept in a copy for the life of the
// process.
void ApplyProgramProfile(const T_ProgramProfile& i_stProfile);

#endif
