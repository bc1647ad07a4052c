// Stand-in for the audio-mix board, reached at 128.0.0.1 inside a sandboxed
// host (the address is added to "lo" there when missing).
//
// Audio: UDP ports 9000 (left) and 9001 (right) take the mixer's 408-byte
// datagrams, check their header and each channel's sequence, and keep the
// PCM. Every good datagram is answered with one datagram of the same format
// from the same port to the sender's address, port 8000 (left) or 8001
// (right), carrying the board's mix: by default each channel returned at
// half its level (-6 dB), so the returned audio is recognisably the board's.
//
// Control: TCP port 6666. On a connection the board announces itself with
// <BoardVersion> and an <FBSuppress channel="96" ...> element with <Band>
// children, logs every line it receives to the log file, and closes once
// the peer has half-closed.
#ifndef PLATFORM_MIXBOARD_MIXBOARD_H
#define PLATFORM_MIXBOARD_MIXBOARD_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum E_MixBoardMix {
    MIXBOARD_MIX_GAIN = 0, // each channel at half its level
    MIXBOARD_MIX_SILENCE,  // zeros
    MIXBOARD_MIX_TONE,     // a 1 kHz tone on both channels
};

struct T_MixBoardOptions {
    E_MixBoardMix eMix = MIXBOARD_MIX_GAIN;
    // Drop the answer with this index (0 = the first) on channel 1 (left) or
    // 2 (right); channel 0 drops nothing.
    int s32DropChannel = 0;
    uint32_t u32DropIndex = 0;
    // Answer number N of each channel (with N = this value, -1 = never) is
    // sent as a 24-byte datagram (header only), a 25-byte one (header and
    // the first payload byte) and the whole answer padded to 600 bytes; the
    // 25-byte and the padded one take one sequence number each.
    int64_t s64OddSizesAt = -1;
    // The <BoardVersion> text; an empty text sends <BoardVersion></BoardVersion>.
    std::string strVersion = "2.1";
    // Above 0: the <FBSuppress> element goes out in two pieces (up to and
    // with its <Band> children, then "</FBSuppress>") this many ms apart.
    int s32SplitPauseMs = 0;
    // Non-empty: sent this many ms after the announcement (text the board
    // adds on its own, such as a later version element).
    std::string strLateText;
    int s32LatePauseMs = 300;
    bool bNoElements = false; // send nothing on a connection
    // Non-empty: sent on a control connection instead of the announcement
    // (a board that answers with something else, such as malformed text).
    std::string strGreeting;
    bool bCloseAtOnce = false; // close every control connection as it is accepted
    bool bRefuse = false;      // no control port: connections are refused
    std::string strLogFile;    // received control lines are appended here
};

struct T_MixBoardCounters {
    uint64_t au64Datagrams[2] = {}; // per channel (left, right), any size
    uint64_t au64BadHeader[2] = {}; // wrong size or header bytes
    uint64_t au64SeqErrors[2] = {}; // sequence not one more than the last
    uint64_t au64Answers[2] = {};   // answer datagrams sent
    uint64_t u64Connections = 0;    // control connections accepted
    uint64_t u64Closed = 0;         // control connections closed after the peer's half-close
    uint64_t u64EarlyBytes = 0;     // control bytes that came before the board had announced itself
};

class CMixBoard
{
public:
    explicit CMixBoard(const T_MixBoardOptions& i_stOptions);
    ~CMixBoard();
    CMixBoard(const CMixBoard&) = delete;
    CMixBoard& operator=(const CMixBoard&) = delete;

    // Adds the address when missing, opens the ports and starts serving.
    // Empty on success, else what failed.
    std::string Start();
    void Stop();

    T_MixBoardCounters Counters() const;
    // Everything the channel's good datagrams carried, in order.
    std::vector<int16_t> ReceivedPcm(int i_s32Chn) const;
    // Every byte received on control connections, in order.
    std::string ReceivedText() const;
    // The sequence of the first datagram of each channel, -1 before one came.
    int64_t FirstSequence(int i_s32Chn) const;

    // The address must exist only inside a sandboxed host: adds it to "lo"
    // there (a board file named by KIV_BOARD and a private "/var/tmpfs"
    // mount), refuses elsewhere. Empty on success.
    static std::string EnsureAddress();

    static const char* const kAddress; // "128.0.0.1"

private:
    struct T_Conn;
    void Loop();
    void OnDatagram(int i_s32Chn);
    void Answer(int i_s32Chn, const uint8_t* i_pu8Pcm, uint32_t i_u32Sender);
    void OnAccept();
    bool OnConnData(T_Conn& io_stConn);
    void FlushConn(T_Conn& io_stConn, int64_t i_s64NowMs);
    void LogText(const std::string& i_strText);

    T_MixBoardOptions m_stOptions;
    int m_as32Udp[2];
    int m_s32Listen;
    int m_as32Wake[2];
    std::thread m_objThread;
    std::atomic<bool> m_bStop;
    std::vector<T_Conn*> m_vecConns; // the loop's own

    mutable std::mutex m_objMutex; // what the accessors read
    T_MixBoardCounters m_stCounters;
    std::vector<int16_t> m_avecPcm[2];
    int64_t m_as64FirstSeq[2];
    int64_t m_as64LastSeq[2];
    uint16_t m_au16SendSeq[2];
    double m_dTonePhase[2];
    std::string m_strText;
    std::string m_strLogPartial;
};

#endif
