// CStatistics: the one task that holds the program's named status values
// ("stream resolution", "stream frame rate", ...). Any thread sets a value;
// the task stores it and, one second after the last change, multicasts the
// whole report to 226.2.0.0 port 10001. A datagram of any content to UDP
// port 10004 is answered to its sender with the item lines.
//
// Report text, lines ended by CR LF, sent with one terminating NUL byte:
//   device status report          (multicast report only)
//   device id: 001122334455       (multicast report only; MAC of "eth0")
//   <name>: <value>               one line per item that has a value, in item order
#ifndef COMMON_STATISTICS_H
#define COMMON_STATISTICS_H

#include <atomic>
#include <list>

#include "baselib/mutex.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"
#include "baselib/udpsocket.h"

enum E_STAT_ITEM_ID {
    STAT_ITEM_HDMI_IN_ACTIVE = 0,
    STAT_ITEM_RESOLUTION = 1,
    STAT_ITEM_HDMI_IN_FRAME_RATE = 2,
    STAT_ITEM_ENCODING_ENABLE = 3,
    STAT_ITEM_VIDEO_STREAM_IP = 4,
    STAT_ITEM_AUDIO_STREAM_IP = 5,
    STAT_ITEM_HDMI_OUT_ACTIVE = 6,
    STAT_ITEM_HDMI_OUT_RESOLUTION = 7,
    STAT_ITEM_HDMI_OUT_FRAME_RATE = 8,
    STAT_ITEM_STREAM_ERROR_COUNT = 9, // the running total of AddPacketLost
    STAT_ITEM_HDMI_OUT_AUDIO_ENABLE = 10,
    STAT_ITEM_LINE_OUT_AUDIO_ENABLE = 11,
    STAT_ITEM_STREAM_RESOLUTION = 12,
    STAT_ITEM_STREAM_FRAME_RATE = 13,
    STAT_ITEM_RESERVED = 14,
    STAT_ITEM_COUNT = 15, // number of items; marks an empty queue entry
};

enum {
    STAT_NAME_SIZE = 32,
    STAT_VALUE_SIZE = 16,
    STAT_REPORT_SIZE = 4096,
    STAT_QUERY_PORT = 10004,
    STAT_REPORT_PORT = 10001,
    STAT_REPORT_GROUP = 0xE2020000, // 226.2.0.0
};

struct T_StatItem {
    char m_szName[STAT_NAME_SIZE];
    char m_szValue[STAT_VALUE_SIZE];
    UInt8 m_bSet; // 1 once a value was stored: only such items are reported

    void SetName(const char* i_pszName);
    void SetValue(const char* i_pszValue);
};

struct T_StatValue {
    E_STAT_ITEM_ID eId;
    char szValue[STAT_VALUE_SIZE];
};

// One item a program names, with its first value, when the task starts.
struct T_StatStartItem {
    E_STAT_ITEM_ID eId;
    const char* pszName;
    const char* pszValue;
};

class CStatistics : public CTask
{
public:
    // Creates the task and posts its start event; once, at start-up.
    static void Create();
    // Any thread, after Create. The value is cut to 15 characters. Item
    // numbers of 15 and more, and calls before Create, are logged and
    // ignored.
    static void SetStatValue(E_STAT_ITEM_ID i_eId, const char* i_pszValue);
    static void SetStatBool(E_STAT_ITEM_ID i_eId, Bool i_bValue);
    static void SetStatUInt(E_STAT_ITEM_ID i_eId, UInt32 i_u32Value);
    // Adds to the lost-packet total and publishes it as item 9.
    static void AddPacketLost(UInt32 i_u32Count);
    // The lost-packet total so far.
    static UInt32 GetPacketLost();

    // The items named at start. The default is the encoder-recorder's and
    // IP decoder's set (11 "line out audio enable" "false", 12 "stream
    // resolution" "0x0", 13 "stream frame rate" "0"); the lite encoder and
    // the generic decoder give theirs before Create. The table must live as
    // long as the program.
    static void SetStartItems(const T_StatStartItem* i_pstItems, UInt32 i_u32Count);

    SInt64 Run() override;
    void OpenSocket();
    void ProcessReadEvent();
    void ApplyQueuedValue();
    // The report text into o_pszBuffer (always terminated); the two header
    // lines only with i_bHeader. Returns the text's length.
    UInt32 BuildReport(char* o_pszBuffer, UInt32 i_u32Size, Bool i_bHeader);
    void SendReport();

    static std::atomic<CStatistics*> s_pStatistics;

private:
    CStatistics();
    ~CStatistics() override;

    T_StatItem m_aStatItem[STAT_ITEM_COUNT];
    CUDPSocket m_objUDPSocket;
    std::list<T_StatValue> m_lstValueQueue;
    CMutex m_objQueueMutex;
    CTimeoutTask m_objTimeoutTask;
    char m_szDeviceId[16];
    Bool m_bQueryBound; // false when port 10004 could not be bound

    static UInt32 s_u32PacketLostNum;
    static CMutex s_objPacketLostNumMutex;
};

// The hardware address of "eth0" as 12 hexadecimal digits (the last in
// lower case), in a static buffer; unchanged (empty at first) when it
// cannot be read.
const char* GetDeviceId();

#endif
