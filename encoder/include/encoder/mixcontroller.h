// Drives the audio-mix board over TCP (port 6666) with XML commands, one
// element per line. An exchange: connect, wait until the board has announced
// itself with its feedback-suppressor element, send everything queued,
// half-close and mark the exchange done; the board then closes. The whole
// exchange has a 3000 ms budget; failures retry after 1000 ms. While it
// waits for the board the controller watches only readability (and its
// time-out), and a board that closes before it has announced itself is
// connected to again at most once per 100 ms.
//
// It also keeps a table of the board's channel settings (filled from the
// parameter file, sent as a batch of changes) and a copy of the board's
// suppressor description that it rewrites and sends back.
//
// Threads: the controller's runs (task threads) and the owner's calls meet
// on m_objMutex, which guards the send buffer, the flags and the table.
// Ending it: Stop; the task then deletes itself on its task thread.
#ifndef ENCODER_MIXCONTROLLER_H
#define ENCODER_MIXCONTROLLER_H

#include <string>

#include <tinyxml2.h>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"

class CTCPSocket;

struct T_MixStereoChannel {
    SInt32 s32Channel; // the first of the two board channels
    UInt8 bMute;
    SInt32 s32Level;
    UInt8 bMuteChanged;
    UInt8 bLevelChanged;
};

struct T_MixMicChannel {
    SInt32 s32Channel;
    UInt8 bMute;
    SInt32 s32Volume;
    UInt8 bMuteChanged;
    UInt8 bVolumeChanged;
    UInt8 bPhantomPower;
    SInt32 s32Gain;
    UInt8 bPhantomChanged;
    UInt8 bGainChanged;
};

class CMixController : public CTask
{
public:
    enum {
        SEND_BUF_LEN = 8192,
        RCV_BUF_LEN = 8192,
        STEREO_IN_COUNT = 5,
        MIC_COUNT = 7,
        STEREO_OUT_COUNT = 3,
    };

    // The address text keeps at most 15 characters.
    CMixController(const char* i_pszServerIP, UInt16 i_u16Port);

    SInt64 Run() override;
    void Start();
    void Stop();

    // Commands: each queues one line (1) or finds no room (0).
    Bool SendWakeup();
    Bool SendStandby();
    Bool SendReboot();
    Bool SendReset();
    Bool SetAmplifierVolume(SInt32 i_s32Db);
    Bool SetLevelControl(UInt32 i_u32Channel, SInt32 i_s32Level);
    Bool SetChannel(UInt32 i_u32Channel, UInt32 i_u32Mute, UInt32 i_u32PhantomPower, UInt32 i_u32Gain);
    Bool SendCmd(const char* i_pszText);
    // Output channel i_u32Output mixes the suppressor channel (96) and the input(s).
    Bool SetMatrixMixer(UInt32 i_u32Input, UInt32 i_u32Output);
    Bool SetMatrixMixer3(UInt32 i_u32Input1, UInt32 i_u32Input2, UInt32 i_u32Output);
    // Appends to the send buffer and wakes the controller; false (nothing
    // queued) when the 8192-byte buffer has no room for all of it.
    Bool QueueText(const void* i_pText, UInt32 i_u32Len);

    // The channel table from the parameter file; false when it cannot be
    // loaded. Each value's changed flag becomes whether this load changed
    // it, replacing what the flag said before.
    Bool LoadSettings();
    // Queues the commands for the values changed since the last call.
    Bool SendChangedSettings();
    // Sends the board's suppressor description back with "suppressor_bypass"
    // and "suppressor_fix" of the parameter file.
    Bool AdjustSuppressor();
    // Resets the board's suppressor, then sends its bands cleared.
    Bool ResetSuppressor();

    // The queued text went out completely and the connection was half-closed.
    Bool IsDone();
    // Copy of what waits in the send buffer (tests).
    std::string PendingText();

    // One piece of received text (NUL-terminated): processes each complete
    // top-level element and returns the bytes that can be dropped from the
    // front; an element still arriving stays. The caller holds m_objMutex.
    UInt32 ProcessReceivedXml(const char* i_pszText);

protected:
    ~CMixController() override;

    void Connect();
    // Connect, or arm the time-out for it when the last connection was
    // made less than 100 ms ago.
    void ConnectPaced();
    void OnTimeout();
    void ProcessReadEvent();
    void SendPending();
    Bool BuildSuppressorCommand(Bool i_bBypass, Bool i_bFix);
    // One complete top-level element of the board's text.
    virtual void HandleElement(const tinyxml2::XMLElement* i_pElement);
    void Disconnect();
    void ResetConnection();
    void HalfClose();
    void MarkStopped();
    Bool QueueLine(const char* i_pszLine);
    Bool HasWork() const { return m_u32SendDataLen > 0 || m_bAdjustSuppressor || m_bResetSuppressor; }

    CTCPSocket* m_pSocket;
    CTimeoutTask m_objTimeout;
    CMutex m_objMutex;
    char m_szServerIP[16];
    UInt16 m_u16ServerPort;
    char m_achSendBuf[SEND_BUF_LEN];
    UInt32 m_u32SendDataLen;
    char m_achRcvBuf[RCV_BUF_LEN + 1];
    UInt32 m_u32RcvBufDataLen;
    UInt32 m_u32EventMask;
    T_MixStereoChannel m_astStereoIn[STEREO_IN_COUNT];
    T_MixMicChannel m_astMic[MIC_COUNT];
    T_MixStereoChannel m_astStereoOut[STEREO_OUT_COUNT];
    UInt8 m_bStarted;
    UInt8 m_bAdjustSuppressor;
    UInt8 m_bResetSuppressor;
    tinyxml2::XMLDocument m_objSuppressDoc;
    UInt8 m_bDone;
    SInt64 m_s64ConnectedAtMs; // ms of the monotonic clock of the last connect; 0 = none yet
};

#endif
