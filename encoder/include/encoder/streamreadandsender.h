// One capture channel's network streams as a whole: Start resolves the
// destinations (settings, else groups derived from the interface's MAC),
// then the transport's derived class creates the stream senders and the
// read tasks and binds them together; Stop takes everything down again.
// In between the application switches destinations on and off, reports
// the source's protection state and asks for IDR pictures.
//
// Destination groups, as the start-up log names them: HD (main video; on
// the TS transport also the main audio), PRE (preview video of the sub
// encoder), RAWAUDIO (raw-transport audio) and AUD2 (a second, audio-only
// destination).
//
// The object has no lock: Start, Stop and the switches run on the
// application's control threads, which serialise them.
#ifndef ENCODER_STREAMREADANDSENDER_H
#define ENCODER_STREAMREADANDSENDER_H

#include "baselib/devicetypes.h"
#include "baselib/ostypes.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/venc.h"

#include "common/frameinfoheader.h" // the stream ports

class CAudioStreamReadAndSendTask;
class CRawStreamSender;
class CStreamSender;
class CVedioStreamReadAndSendTask;

// Builds the HDMI/microphone audio task of device type 6. The program that
// has one (the encoder-recorder) installs its maker at start-up, before any
// Start; the task is ended with its Stop and deletes itself.
typedef CAudioStreamReadAndSendTask* (*T_MixTaskMaker)();

class CStreamReadAndSender
{
public:
    // i_ppLineOuts: null or a pair of line outputs (either may be null);
    // nothing given is owned. The group numbers (1 and 2 in every caller)
    // pick the MAC-derived default groups.
    CStreamReadAndSender(CAI* i_pAI, CVENC* i_pMainVenc, CVENC* i_pSubVenc, CAO** i_ppLineOuts, UInt32 i_u32HDGroup,
                         UInt32 i_u32PreGroup, SInt32 i_s32PicSize, SInt32 i_s32Norm);
    virtual ~CStreamReadAndSender();
    CStreamReadAndSender(const CStreamReadAndSender&) = delete;
    CStreamReadAndSender& operator=(const CStreamReadAndSender&) = delete;

    // Base: resolves the four destinations (ends the process when the
    // selected interface has no hardware address).
    virtual void Start();
    // Base: nothing. The derived Stop may be called again, and runs from
    // their destructors.
    virtual void Stop();

    // Each switch does nothing while its target does not exist.
    virtual void SetHDSendEnable(Bool i_bEnable) = 0;
    virtual void SetVideoSendEnable(Bool i_bEnable) = 0;
    virtual void SetAudioSendEnable(Bool i_bEnable) = 0;
    virtual void SetPreSendEnable(Bool i_bEnable) = 0;
    virtual void SetAud2SendEnable(Bool i_bEnable) = 0;
    virtual void SetHDCPFlag(UInt8 i_u8Protected) = 0;
    virtual void RequestIDR() = 0;

    void SetLineOutBypass(UInt8 i_u8Bypass);
    void UpdateAudioDelay();
    // The microphone input of device type 6; before Start.
    void SetMixAI(CAI* i_pMixAI) { m_pMixAI = i_pMixAI; }

    // Destinations (host order) once Start has resolved them.
    UInt32 HDAddr() const { return m_u32HDAddr; }
    UInt16 HDPort() const { return m_u16HDPort; }
    UInt32 PreAddr() const { return m_u32PreAddr; }
    UInt16 PrePort() const { return m_u16PrePort; }
    UInt32 RawAudioAddr() const { return m_u32RawAudioAddr; }
    UInt16 RawAudioPort() const { return m_u16RawAudioPort; }
    UInt32 Aud2Addr() const { return m_u32Aud2Addr; }
    UInt16 Aud2Port() const { return m_u16Aud2Port; }

    static void InstallMixTaskMaker(T_MixTaskMaker i_fnMaker);

protected:
    // The preview stream's picture size (CIF) and norm.
    enum { PRE_PIC_SIZE = 8, PRE_NORM = 1 };

    // The HDMI/microphone task of device type 6, given the mix input and
    // set up with Init(audio input, line outputs, i_pSender, i_s32ChnIdx);
    // null (with one ERROR) when the program installed no maker.
    CAudioStreamReadAndSendTask* MakeMixTask(CStreamSender* i_pSender, SInt32 i_s32ChnIdx);
    // A video task reading the encoder into the sender (stream 0).
    CVedioStreamReadAndSendTask* StartVideoTask(CVENC* i_pVenc, CStreamSender* i_pSender, SInt32 i_s32PicSize,
                                                SInt32 i_s32Norm);
    // End and forget the tasks; each deletes itself on its task thread.
    void StopAudioTask();
    void StopVideoTasks();
    void SetVideoTasksHDCPFlag(UInt8 i_u8Protected);
    // A raw sender towards the destination, switched on. Set-up failures
    // are logged by the sender, which stays in place.
    static CRawStreamSender* NewRawSender(UInt32 i_u32Addr, UInt16 i_u16Port, SInt32 i_s32PicSize, SInt32 i_s32Norm);
    // A switch on a sender that may not exist.
    static void SetSenderEnable(CStreamSender* i_pSender, Bool i_bEnable);
    template <typename T> static void DeleteSender(T*& io_pSender)
    {
        delete io_pSender;
        io_pSender = nullptr;
    }

    CAI* m_pAI;
    CAO** m_ppLineOuts;
    CVENC* m_pMainVenc;
    CVENC* m_pSubVenc;
    UInt32 m_u32HDAddr;  // the HD group number until Start
    UInt32 m_u32PreAddr; // the PRE group number until Start
    UInt32 m_u32Aud2Addr;
    SInt32 m_s32PicSize;
    SInt32 m_s32Norm;
    CAudioStreamReadAndSendTask* m_pAudioTask;
    CVedioStreamReadAndSendTask* m_pHDVideoTask;
    CVedioStreamReadAndSendTask* m_pPreVideoTask;
    UInt16 m_u16Aud2Port;
    UInt16 m_u16HDPort;
    UInt16 m_u16PrePort;
    UInt32 m_u32RawAudioAddr;
    UInt16 m_u16RawAudioPort;
    CAI* m_pMixAI;
};

#endif
