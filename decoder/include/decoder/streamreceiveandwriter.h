// One decoder window's receive path, from the network to its decoder
// channel: CStreamReceiveAndWriter holds what every pipeline kind shares
// (the source's addresses and ports, the window's outputs, decoder, group
// and display owner, the source name); the kinds build their writer,
// handlers and receivers on Start and take them down on Stop.
//
// A source is a single address (video, and audio on the same address at
// port 12346 unless an audio address is given) or a T_SrcAddrInfo: up to 16
// video and 16 audio addresses with ports, parsed from ';'-separated texts.
//
// Threads: the decoder controller calls every operation; the receivers'
// task threads call into the handlers and the writer.
#ifndef DECODER_STREAMRECEIVEANDWRITER_H
#define DECODER_STREAMRECEIVEANDWRITER_H

#include "baselib/ostypes.h"

#include "common/frameinfoheader.h" // the stream ports

class CAO;
class CVDEC;
class CDisplayOwner;

enum {
    SRC_ADDR_MAX = 16,
    SRC_ADDR_TEXT_LEN = 16, // 15 characters and the terminator
    SRC_NAME_LEN = 32,      // 31 characters and the terminator
};

// One half (video or audio) of a source's address list.
struct T_SrcAddrHalf {
    UInt8 u8Valid;  // parsed with at least one usable address and port
    UInt8 u8CurIdx; // the entry in use; moved only by the controller
    UInt8 u8Count;  // entries parsed
    UInt16 au16Port[SRC_ADDR_MAX];
    char aszIp[SRC_ADDR_MAX][SRC_ADDR_TEXT_LEN];
};

struct T_SrcAddrInfo {
    T_SrcAddrHalf stVideo;
    T_SrcAddrHalf stAudio;

    T_SrcAddrInfo();
    // Clears both halves, then parses each half whose two texts are given.
    T_SrcAddrInfo(const char* i_pszVideoIps, const char* i_pszVideoPorts, const char* i_pszAudioIps,
                  const char* i_pszAudioPorts);

    void ClearVideo();
    void ClearAudio();
    // Parse one half without clearing it first; the current index stays.
    // False for missing or empty texts, no entry, or no usable address and
    // port among the entries (valid and count then stay as they were).
    Bool SetVideoIpAndPort(const char* i_pszIps, const char* i_pszPorts);
    Bool SetAudioIpAndPort(const char* i_pszIps, const char* i_pszPorts);
    // Clears and parses each half whose two texts are given; false when a
    // half that was given failed.
    Bool SetIpAndPort(const char* i_pszVideoIps, const char* i_pszVideoPorts, const char* i_pszAudioIps,
                      const char* i_pszAudioPorts);
};

class CStreamReceiveAndWriter
{
public:
    // i_ppAO: the window's two audio outputs, or null when it plays no
    // audio. Addresses are copied (at most 15 characters); the list only
    // needs to outlive the construction.
    CStreamReceiveAndWriter(CAO** i_ppAO, CVDEC* i_pVDEC, const char* i_pszVideoIp, const char* i_pszAudioIp,
                            SInt32 i_s32Group, CDisplayOwner* i_pOwner, T_SrcAddrInfo* i_pAddrInfo);
    virtual ~CStreamReceiveAndWriter() {}
    CStreamReceiveAndWriter(const CStreamReceiveAndWriter&) = delete;
    CStreamReceiveAndWriter& operator=(const CStreamReceiveAndWriter&) = delete;

    virtual void Start() {}
    virtual void Stop() {}
    virtual Bool IsStreamOn() { return FALSE; }
    // Puts the no-source picture on the pipeline's group; a program whose
    // build shows one overrides it, here nothing happens.
    virtual void ShowNoSource() {}
    virtual void OnStreamTimeout() = 0;
    virtual void InitFrameCtrl(SInt32 i_s32IntfSync) { (void)i_s32IntfSync; }
    // A 16-bit flag, as the receiver keeps it.
    virtual void EnableForward(UInt16 i_bEnable) { (void)i_bEnable; }
    virtual void SetAudioMute(UInt8 i_u8Mute) { (void)i_u8Mute; }
    virtual void ResetAudioDelay() {}

    Bool SetSrcName(const char* i_pszName, SInt32 i_s32Len);
    Bool GetSrcName(char* o_pszBuf, SInt32 i_s32Size) const;
    // Always terminated; at most i_u32Size - 1 characters.
    void GetVideoIp(char* o_pszBuf, UInt32 i_u32Size) const;
    void SetPorts(UInt16 i_u16VideoPort, UInt16 i_u16AudioPort);

    CAO** m_ppAO;   // not owned
    CVDEC* m_pVDEC; // not owned
    char m_szVideoIp[SRC_ADDR_TEXT_LEN];
    UInt32 m_u32Group;
    CDisplayOwner* m_pOwner; // not owned
    char m_szSrcName[SRC_NAME_LEN];
    UInt8 m_u8VdecIdx; // window slot, written by the controller
    UInt8 m_u8SrcIdx;  // window position, written by the controller
    UInt16 m_u16VideoPort;
    UInt16 m_u16AudioPort;
    char m_szAudioIp[SRC_ADDR_TEXT_LEN];
    T_SrcAddrInfo* m_pAddrInfo; // not owned
};

#endif
