/*
 * Carries out short text exchanges with an audio board over one non-blocking TCP socket. Callers
 * on other threads append XML commands to a shared send buffer, or set a request flag, and post an
 * event; Run() then connects, reads until the board has sent its FBSuppress element, writes the
 * buffer and half-closes. Settings take a longer path: LoadSettings() compares the parameter table
 * with the stored records and SendChangedSettings() queues commands for those that differ, so it
 * has to come second. The mutex guards buffer, flags and records, and must be re-entrant, as
 * locked methods call others that lock again.
 */
#include "encoder/mixcontroller.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/safesave.h"
#include "baselib/selectevent.h"
#include "baselib/tcpsocket.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLPrinter;

namespace {
const char* const BOARD_VERSION_FILE = "/var/tmpfs/audio_board_version";
const char* const SECTION = "CHANNEL_1";
const UInt32 CMD_LEN = 8192;
// Allowed for a whole exchange, counted from the start of the connection attempt and not from the
// moment it succeeds.
const SInt64 EXCHANGE_BUDGET_MS = 3000;
// Pause after a connect, read or send error before the time-out tries again. A plain close by the
// board goes through RECONNECT_MS instead.
const SInt64 RETRY_MS = 1000;
// A board that keeps closing gets at most one connection per this period.
const SInt64 RECONNECT_MS = 100;
const UInt32 RCV_SOCKET_BUF = 0x200000;
const UInt32 WATCH_READ = 1;
const UInt32 WATCH_WRITE = 2;

// The channel table's settings, in table order.
struct T_StereoKeys {
    // First of two neighbouring channels: commands go to this number and the next, so the row with
    // 6 covers 6 and 7.
    SInt32 s32Channel;
    const char* pszMuteKey;
    const char* pszLevelKey;
    const char* pszMute;
    const char* pszLevel;
};
// Unlike a stereo row, a row here stands for a single channel. The psz...Key members name the
// table entries to reload, and the remaining pointers give the text read once the reload is done.
struct T_MicKeys {
    SInt32 s32Channel;
    const char* pszMuteKey;
    const char* pszVolumeKey;
    const char* pszPhantomKey;
    const char* pszGainKey;
    const char* pszMute;
    const char* pszVolume;
    const char* pszPhantom;
    const char* pszGain;
};
// Row i belongs to m_astStereoIn[i], because the constructor and LoadSettings() pair them by
// index. The same holds for the two tables below, so rows and records must stay in the same order.
const T_StereoKeys STEREO_IN_KEYS[CMixController::STEREO_IN_COUNT] = {
    {0, "line_in_1_mute", "line_in_1_volume", g_szLineIn1Mute, g_szLineIn1Volume},
    {2, "line_in_2_mute", "line_in_2_volume", g_szLineIn2Mute, g_szLineIn2Volume},
    {4, "line_in_3_mute", "line_in_3_volume", g_szLineIn3Mute, g_szLineIn3Volume},
    {6, "mixer_in_mute", "mixer_in_volume", g_szMixerInMute, g_szMixerInVolume},
    {8, "hdmi_in_mute", "hdmi_in_volume", g_szHDMIInMute, g_szHDMIInVolume},
};
const T_MicKeys MIC_KEYS[CMixController::MIC_COUNT] = {
    {0, "mic_1_mute", "mic_1_volume", "mic_1_phantom_power", "mic_1_gain", g_szMic1Mute, g_szMic1Volume,
     g_szMic1PhantomPower, g_szMic1Gain},
    {1, "mic_2_mute", "mic_2_volume", "mic_2_phantom_power", "mic_2_gain", g_szMic2Mute, g_szMic2Volume,
     g_szMic2PhantomPower, g_szMic2Gain},
    {2, "mic_3_mute", "mic_3_volume", "mic_3_phantom_power", "mic_3_gain", g_szMic3Mute, g_szMic3Volume,
     g_szMic3PhantomPower, g_szMic3Gain},
    {3, "mic_4_mute", "mic_4_volume", "mic_4_phantom_power", "mic_4_gain", g_szMic4Mute, g_szMic4Volume,
     g_szMic4PhantomPower, g_szMic4Gain},
    {4, "mic_5_mute", "mic_5_volume", "mic_5_phantom_power", "mic_5_gain", g_szMic5Mute, g_szMic5Volume,
     g_szMic5PhantomPower, g_szMic5Gain},
    {5, "mic_6_mute", "mic_6_volume", "mic_6_phantom_power", "mic_6_gain", g_szMic6Mute, g_szMic6Volume,
     g_szMic6PhantomPower, g_szMic6Gain},
    {96, "mic_0_mute", "mic_0_volume", "mic_0_phantom_power", "mic_0_gain", g_szMic0Mute, g_szMic0Volume,
     g_szMic0PhantomPower, g_szMic0Gain},
};
const T_StereoKeys STEREO_OUT_KEYS[CMixController::STEREO_OUT_COUNT] = {
    {100, "line_out_1_mute", "line_out_1_volume", g_szLineOut1Mute, g_szLineOut1Volume},
    {102, "line_out_2_mute", "line_out_2_volume", g_szLineOut2Mute, g_szLineOut2Volume},
    {104, "hdmi_out_mute", "hdmi_out_volume", g_szHDMIOutMute, g_szHDMIOutVolume},
};

// Only the first character counts: "yes" and "Y" give true, while "no", "1" and an empty string
// give false.
Bool IsYes(const char* i_pszValue)
{
    return i_pszValue[0] == 'y' || i_pszValue[0] == 'Y';
}

// Reads a leading decimal number and ignores what follows: "-6" gives -6, "12dB" gives 12, and
// text without a leading number gives 0.
SInt32 Number(const char* i_pszValue)
{
    return static_cast<SInt32>(strtol(i_pszValue, nullptr, 10));
}

// Stores a new value; its flag says whether it differs from the stored one,
// whatever the flag said before (a load decides anew what the next batch
// sends).
template <typename T> void Update(T& io_value, UInt8& io_bChanged, T i_newValue)
{
    // The comparison must come before the store, or the flag would always end up 0.
    io_bChanged = io_value != i_newValue ? 1 : 0;
    io_value = i_newValue;
}

// Where the markup item starting at i_pszText[i_u32Pos] ('<') ends (just
// past it), or 0 when it has not fully arrived. o_s32Depth: +1 start tag,
// -1 end tag, 0 anything else (empty element, comment, CDATA, declaration,
// processing instruction).
UInt32 MarkupEnd(const char* i_pszText, UInt32 i_u32Len, UInt32 i_u32Pos, SInt32* o_s32Depth)
{
    const char* pszItem = i_pszText + i_u32Pos;
    UInt32 u32Left = i_u32Len - i_u32Pos;
    *o_s32Depth = 0;
    // Searches from an offset within the item and returns a position in the whole text. Starting
    // behind the opening mark keeps its characters from counting as the end: "<!-->" is still an
    // open comment, since after the first four characters only ">" is left.
    auto fnFind = [&](const char* i_pszEnd, UInt32 i_u32From) -> UInt32 {
        UInt32 u32EndLen = static_cast<UInt32>(strlen(i_pszEnd));
        for (UInt32 i = i_u32From; i + u32EndLen <= u32Left; ++i) {
            if (memcmp(pszItem + i, i_pszEnd, u32EndLen) == 0)
                return i_u32Pos + i + u32EndLen;
        }
        return 0;
    };
    // The longer openings are tested before the general "<!" case, since a comment or CDATA
    // section may hold a '>' of its own. An opening that has only partly arrived, such as "<!-",
    // falls through to that case, finds no '>' and gives 0, so the caller waits for more.
    if (u32Left >= 4 && memcmp(pszItem, "<!--", 4) == 0)
        return fnFind("-->", 4);
    if (u32Left >= 9 && memcmp(pszItem, "<![CDATA[", 9) == 0)
        return fnFind("]]>", 9);
    if (u32Left >= 2 && pszItem[1] == '?')
        return fnFind("?>", 2);
    if (u32Left >= 2 && pszItem[1] == '!')
        return fnFind(">", 2);
    if (u32Left >= 2 && pszItem[1] == '/') {
        *o_s32Depth = -1;
        return fnFind(">", 2);
    }
    // A start tag: its '>' is the first one outside a quoted value.
    char chQuote = 0;
    // With <a b="1>2"> at position 0, the '>' at index 7 lies inside quotes and is passed over;
    // the one at index 10 ends the tag and the result is 11. A '/' right before the closing '>'
    // marks an empty element, which leaves the depth unchanged.
    for (UInt32 i = 1; i < u32Left; ++i) {
        char ch = pszItem[i];
        if (chQuote != 0) {
            if (ch == chQuote)
                chQuote = 0;
        } else if (ch == '"' || ch == '\'') {
            chQuote = ch;
        } else if (ch == '>') {
            *o_s32Depth = pszItem[i - 1] == '/' ? 0 : 1;
            return i_u32Pos + i + 1;
        }
    }
    return 0;
}
} // namespace

CMixController::CMixController(const char* i_pszServerIP, UInt16 i_u16Port)
    : m_pSocket(nullptr), m_objTimeout(this, 0, TASK_EVENT_TIMEOUT), m_u16ServerPort(i_u16Port), m_u32SendDataLen(0),
      m_u32RcvBufDataLen(0), m_u32EventMask(0), m_bStarted(0), m_bAdjustSuppressor(0), m_bResetSuppressor(0),
      m_objSuppressDoc(true, tinyxml2::PRESERVE_WHITESPACE), m_bDone(0), m_s64ConnectedAtMs(0)
{
    snprintf(m_szServerIP, sizeof(m_szServerIP), "%s", i_pszServerIP);
    m_achRcvBuf[0] = '\0';
    // The change flags start at 1, so SendChangedSettings() sends every record if it runs before
    // any load. A load then sets them afresh by comparison with these starting values.
    for (UInt32 i = 0; i < STEREO_IN_COUNT; ++i)
        m_astStereoIn[i] = {STEREO_IN_KEYS[i].s32Channel, 0, -1, 1, 1};
    for (UInt32 i = 0; i < MIC_COUNT; ++i)
        m_astMic[i] = {MIC_KEYS[i].s32Channel, 0, -1, 1, 1, 1, -1, 1, 1};
    for (UInt32 i = 0; i < STEREO_OUT_COUNT; ++i)
        m_astStereoOut[i] = {STEREO_OUT_KEYS[i].s32Channel, 0, -1, 1, 1};
}

CMixController::~CMixController()
{
    if (m_pSocket != nullptr) {
        m_pSocket->Cleanup();
        delete m_pSocket;
    }
}

void CMixController::Start()
{
    {
        // Taking and releasing the lock waits for a Run() pass in progress to finish before the
        // event is posted.
        CMutexGuard objGuard(&m_objMutex);
    }
    PostEvents(TASK_EVENT_START);
}

void CMixController::Stop()
{
    {
        CMutexGuard objGuard(&m_objMutex);
    }
    PostEvents(TASK_EVENT_KILL);
}

// One pass of the task, holding the lock from start to end, so queueing callers wait until it is
// over. The steps run in a fixed order: connect, read, send, time-out, and last the request for
// the next socket event.
SInt64 CMixController::Run()
{
    CMutexGuard objGuard(&m_objMutex);
    UInt32 u32Events = TakeEvents();
    // A kill wins over whatever else was posted: the other events taken with it are dropped.
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if (u32Events & TASK_EVENT_START)
        Connect();
    if (u32Events & TASK_EVENT_READ) {
        if (m_pSocket != nullptr && m_pSocket->IsConnected())
            ProcessReadEvent();
        // The connection is tested again because ProcessReadEvent() may just have closed it. Work
        // still queued then leads to a new connection in this same pass.
        if (HasWork()) {
            if (m_pSocket != nullptr && m_pSocket->IsConnected())
                SendPending();
            else
                ConnectPaced();
        }
    }
    if (u32Events & TASK_EVENT_TIMEOUT)
        OnTimeout();
    if (m_pSocket != nullptr && m_pSocket->IsConnected()) {
        // Writability is of use only while text to a board that has
        // announced itself did not all go out: a socket is writable nearly
        // always, so watching it otherwise would wake the controller without
        // pause. The board's announcement, its close and a failed connect
        // all make the socket readable.
        if (!m_bStarted || m_u32SendDataLen == 0)
            m_u32EventMask &= ~WATCH_WRITE;
        // Requested last, when the steps above have settled both the mask and whether there still
        // is a socket.
        m_pSocket->RequestEvent(static_cast<SInt32>(m_u32EventMask));
    }
    return 0;
}

// Does nothing while a connection is up, so a repeated start leaves a running exchange alone.
// Otherwise an old socket is thrown away and a fresh one opened, since each exchange uses a
// connection of its own.
void CMixController::Connect()
{
    if (m_pSocket != nullptr) {
        if (m_pSocket->IsConnected())
            return;
        m_pSocket->Cleanup();
        delete m_pSocket;
        m_pSocket = nullptr;
    }
    m_pSocket = new CTCPSocket(this, CSocket::kNonBlocking);
    OS_Error s32Err = m_pSocket->Open();
    if (s32Err != 0) {
        LOG_ERROR("open the socket failed <%s>.", strerror(s32Err));
        return;
    }
    m_pSocket->ReuseAddr();
    // Set before connecting because TCP agrees on its window scaling during the handshake. A
    // failure here is only logged, as the exchange works with the default size too.
    s32Err = m_pSocket->SetSocketRcvBufSize(RCV_SOCKET_BUF);
    if (s32Err != 0)
        LOG_ERROR("set socket rcvbuffer failed <%s>.", strerror(s32Err));
    in_addr stAddr = {};
    inet_aton(m_szServerIP, &stAddr);
    // inet_aton() gives the address in network byte order, and ntohl() turns it into host order
    // for this call.
    s32Err = m_pSocket->Connect(ntohl(stAddr.s_addr), m_u16ServerPort);
    // EINPROGRESS is the normal answer of a non-blocking connect: the attempt goes on in the
    // background. Any other error drops the socket and the queued text and tries again after
    // RETRY_MS.
    if (s32Err != 0 && s32Err != EINPROGRESS) {
        LOG_ERROR("connect to the mix server failed <%s>.", strerror(s32Err));
        ResetConnection();
        m_objTimeout.SetTimeoutMs(RETRY_MS);
        return;
    }
    // Taken when the attempt starts; ConnectPaced() measures its waiting period from here.
    m_s64ConnectedAtMs = GetMonotonicMs();
    m_u32EventMask = WATCH_READ;
    m_objTimeout.SetTimeoutMs(EXCHANGE_BUDGET_MS);
    LOG_DEBUG("connect to the mix server ok.");
}

void CMixController::ConnectPaced()
{
    // With a last attempt at 5000 and a clock at 5030, 5000 + 100 - 5030 leaves 70 ms to wait. A
    // stored time of 0 means there was no attempt yet, so the first connection is made at once.
    SInt64 s64WaitMs = m_s64ConnectedAtMs + RECONNECT_MS - GetMonotonicMs();
    if (m_s64ConnectedAtMs != 0 && s64WaitMs > 0) {
        // The time-out connects once the period is over.
        m_objTimeout.SetTimeoutMs(s64WaitMs);
        return;
    }
    Connect();
}

// Serves two purposes, told apart by the socket: with a connection the exchange has used up its
// time and is ended, without one a retry or a paced reconnect is due.
void CMixController::OnTimeout()
{
    if (m_pSocket != nullptr && m_pSocket->IsConnected()) {
        LOG_DEBUG("running timeout, disconnect.");
        m_objTimeout.SetTimeoutMs(0);
        // Text not yet sent stays in the buffer. When the board closes in turn, ProcessReadEvent()
        // drops the socket and Run() connects again for that text.
        HalfClose();
        MarkStopped();
        return;
    }
    LOG_DEBUG("connectting timeout, reconnect now.");
    Connect();
}

void CMixController::MarkStopped()
{
    // SendPending() holds everything back while this is 0. That matters after a half-close, when
    // the sending side is shut and a write would fail; queued text waits for the next FBSuppress
    // element.
    m_bStarted = 0;
    LOG_DEBUG("set the 138 started false.");
}

// Reads until the socket has nothing more (EAGAIN) or fails. Until the board has announced itself
// the bytes are collected and parsed; after that they are read only to empty the socket and to
// notice a close.
void CMixController::ProcessReadEvent()
{
    for (;;) {
        UInt32 u32Read = 0;
        OS_Error s32Err = m_pSocket->Read(m_achRcvBuf + m_u32RcvBufDataLen, RCV_BUF_LEN - m_u32RcvBufDataLen, &u32Read);
        if (s32Err == 0) {
            if (m_bStarted) {
                m_u32RcvBufDataLen = 0;
                continue;
            }
            // The text is handled as a C string: a NUL byte would hide
            // everything after it for good.
            for (UInt32 i = 0; i < u32Read; ++i) {
                if (m_achRcvBuf[m_u32RcvBufDataLen + i] == '\0')
                    m_achRcvBuf[m_u32RcvBufDataLen + i] = ' ';
            }
            m_u32RcvBufDataLen += u32Read;
            KIV_ASSERT_MSG(m_u32RcvBufDataLen <= RCV_BUF_LEN, "m_u32RcvBufDataLen <= 8192");
            // Needs one byte beyond RCV_BUF_LEN, because the buffer may be filled completely and
            // is still ended with a NUL.
            m_achRcvBuf[m_u32RcvBufDataLen] = '\0';
            UInt32 u32ParsedLen = ProcessReceivedXml(m_achRcvBuf);
            KIV_ASSERT_MSG(u32ParsedLen <= m_u32RcvBufDataLen, "u32ParsedLen <= m_u32RcvBufDataLen");
            // The unparsed rest moves to the front so that the next read continues it: of 100
            // bytes with 60 parsed, 40 stay. The areas may overlap, hence memmove().
            m_u32RcvBufDataLen -= u32ParsedLen;
            memmove(m_achRcvBuf, m_achRcvBuf + u32ParsedLen, m_u32RcvBufDataLen);
            if (m_u32RcvBufDataLen == RCV_BUF_LEN) {
                // No element ends within a full buffer: no room is left to
                // read its end, and a read of 0 bytes would pass for a close.
                LOG_ERROR("drop <%u> bytes from 138 holding no complete element.", m_u32RcvBufDataLen);
                m_u32RcvBufDataLen = 0;
            }
            m_achRcvBuf[m_u32RcvBufDataLen] = '\0';
            continue;
        }
        if (s32Err == EAGAIN) {
            m_u32EventMask |= WATCH_READ;
            return;
        }
        LOG_DEBUG("receive failed <%s>.", strerror(s32Err));
        // A close by the board keeps the queued text, so Run() can reconnect for it. Other errors
        // go through ResetConnection(), which empties the send buffer as well.
        if (s32Err == ENOTCONN) {
            LOG_DEBUG("peer disconnected, disconnect it.");
            Disconnect();
            MarkStopped();
        } else {
            ResetConnection();
            m_objTimeout.SetTimeoutMs(RETRY_MS);
        }
        return;
    }
}

// Returns how many bytes from the front are finished with; the caller keeps the rest and passes it
// in again with more text behind it. For "<A/>x<B>1</B><C>" A and B are handled and 13 is
// returned, which leaves "<C>" waiting for its end.
UInt32 CMixController::ProcessReceivedXml(const char* i_pszText)
{
    UInt32 u32Len = static_cast<UInt32>(strlen(i_pszText));
    // Walk the top-level items; only whole elements are parsed and handled.
    // Text outside every element is dropped with the items around it.
    UInt32 u32Pos = 0;
    UInt32 u32Consumed = 0;
    while (u32Pos < u32Len) {
        if (i_pszText[u32Pos] != '<') {
            ++u32Pos;
            u32Consumed = u32Pos;
            continue;
        }
        SInt32 s32Depth = 0;
        UInt32 u32End = MarkupEnd(i_pszText, u32Len, u32Pos, &s32Depth);
        if (u32End == 0)
            break;
        if (s32Depth <= 0) { // a comment, declaration, empty element or stray end tag
            // Only an empty element such as <A/> is worth parsing here. A stray end tag has depth
            // -1, and the other two tests leave out comments, declarations and processing
            // instructions.
            if (s32Depth == 0 && i_pszText[u32Pos + 1] != '!' && i_pszText[u32Pos + 1] != '?') {
                XMLDocument objDoc(true, tinyxml2::PRESERVE_WHITESPACE);
                if (objDoc.Parse(i_pszText + u32Pos, u32End - u32Pos) == tinyxml2::XML_SUCCESS &&
                    objDoc.RootElement() != nullptr)
                    HandleElement(objDoc.RootElement());
            }
            u32Pos = u32End;
            u32Consumed = u32Pos;
            continue;
        }
        // An element with content: find its end tag by depth.
        UInt32 u32Start = u32Pos;
        // Only the depth is counted, names are not compared: <A><B/><C></C></A> goes 1, 1, 2, 1,
        // 0. Mismatched names show up later, when the parser rejects the piece.
        SInt32 s32Level = 1;
        u32Pos = u32End;
        while (s32Level > 0 && u32Pos < u32Len) {
            if (i_pszText[u32Pos] != '<') {
                ++u32Pos;
                continue;
            }
            u32End = MarkupEnd(i_pszText, u32Len, u32Pos, &s32Depth);
            if (u32End == 0)
                break;
            s32Level += s32Depth;
            u32Pos = u32End;
        }
        if (s32Level > 0)
            break; // still arriving
        XMLDocument objDoc(true, tinyxml2::PRESERVE_WHITESPACE);
        if (objDoc.Parse(i_pszText + u32Start, u32Pos - u32Start) == tinyxml2::XML_SUCCESS &&
            objDoc.RootElement() != nullptr)
            HandleElement(objDoc.RootElement());
        // Moves on even if parsing failed, so a malformed element is dropped and cannot block
        // those behind it. The breaks above skip this line, which keeps an unfinished element in
        // the buffer from its first byte.
        u32Consumed = u32Pos;
    }
    return u32Consumed;
}

// Acts on two element names and ignores the others. The element belongs to a document that lives
// only until the caller's block ends, so whatever is to be kept must be copied here.
void CMixController::HandleElement(const XMLElement* i_pElement)
{
    XMLPrinter objPrinter;
    i_pElement->Accept(&objPrinter);
    if (strcmp(i_pElement->Name(), "BoardVersion") == 0) {
        LOG_DEBUG("recv the board version xml from 138: %s", objPrinter.CStr());
        // Saved whole: a reader sees the old version or the new one.
        const char* pszText = i_pElement->GetText();
        // GetText() gives null for an element without leading text; the file is then written empty
        // instead of with one line.
        const std::string strText = pszText != nullptr ? std::string(pszText) + "\n" : std::string();
        const SInt32 s32Err = SaveFile(BOARD_VERSION_FILE, strText.data(), strText.size());
        if (s32Err != 0)
            LOG_ERROR("save <%s> failed <%s>.", BOARD_VERSION_FILE, strerror(s32Err));
    } else if (strcmp(i_pElement->Name(), "FBSuppress") == 0) {
        LOG_DEBUG("recv the suppress xml from 138: %s", objPrinter.CStr());
        m_objSuppressDoc.Clear();
        // A tinyxml2 document accepts only nodes it created itself, so the element is cloned into
        // this one. Clearing first leaves only the latest announcement, which
        // BuildSuppressorCommand() uses as its template.
        m_objSuppressDoc.InsertEndChild(i_pElement->DeepClone(&m_objSuppressDoc));
        m_bStarted = 1;
        LOG_DEBUG("set the 138 started true.");
    }
}

// Sends all queued text, adding pending suppressor commands behind it first. They are built this
// late because they need the Band elements from the board's announcement.
void CMixController::SendPending()
{
    if (!m_bStarted)
        return; // queued bytes wait for the board's announcement (readable)
    // Reset comes before adjustment: it changes the stored template and then requests an
    // adjustment itself, so the board gets the reset first and the matching band settings right
    // after it.
    if (m_bResetSuppressor) {
        const char* pszReset = "<FBSuppress channel=\"96\" no=\"0\" bypass=\"1\" wide_band=\"1\" max_depth=\"-200\" "
                               "fix=\"0\" reset=\"1\"></FBSuppress>\n";
        LOG_DEBUG("send to 138: %s", pszReset);
        if (QueueText(pszReset, static_cast<UInt32>(strlen(pszReset)))) {
            // The stored copy dates from before the reset. Its bands are overwritten here so that
            // the adjustment below sends frequency 1000, width 10 and text 0, not the values
            // announced earlier.
            XMLElement* pSuppress = m_objSuppressDoc.FirstChildElement("FBSuppress");
            if (pSuppress != nullptr) {
                pSuppress->DeleteAttribute("reset");
                for (XMLElement* pBand = pSuppress->FirstChildElement("Band"); pBand != nullptr;
                     pBand = pBand->NextSiblingElement("Band")) {
                    LOG_DEBUG("the Band element frequency = 1000, fix = 10");
                    pBand->SetAttribute("frequency", 1000);
                    pBand->SetAttribute("width", 10);
                    if (pBand->FirstChild() != nullptr)
                        pBand->FirstChild()->SetValue("0");
                    else
                        pBand->SetText("0");
                }
            }
            m_bAdjustSuppressor = 1;
        }
        m_bResetSuppressor = 0;
    }
    if (m_bAdjustSuppressor) {
        static const stParamKey SUPPRESSOR_KEYS[] = {{SECTION, "suppressor_bypass"}, {SECTION, "suppressor_fix"}};
        Bool bBypass = FALSE;
        Bool bFix = FALSE;
        // The callback only copies the two values out while the table is locked; the command is
        // built after that lock is released. If the reload fails, no command is built.
        if (ReloadParams(SUPPRESSOR_KEYS, 2, [&] {
                bBypass = IsYes(g_szSuppressorBypass);
                bFix = IsYes(g_szSuppressorFix);
            })) {
            LOG_DEBUG("read the xml, bypass <%d>, fix <%d>.", bBypass, bFix);
            BuildSuppressorCommand(bBypass, bFix);
        }
        m_bAdjustSuppressor = 0;
    }
    UInt32 u32Sent = 0;
    OS_Error s32Err = m_pSocket->Send(m_achSendBuf, m_u32SendDataLen, &u32Sent);
    if (s32Err == EAGAIN) {
        LOG_DEBUG("sent EAGAIN.");
        m_u32EventMask |= WATCH_WRITE;
        return;
    }
    if (s32Err != 0) {
        LOG_DEBUG("sent failed <%s>.", strerror(s32Err));
        ResetConnection();
        m_objTimeout.SetTimeoutMs(RETRY_MS);
        return;
    }
    // Only part was accepted: with 300 of 500 bytes sent, the last 200 move to the front and go
    // out first next time.
    if (u32Sent < m_u32SendDataLen) {
        m_u32SendDataLen -= u32Sent;
        memmove(m_achSendBuf, m_achSendBuf + u32Sent, m_u32SendDataLen);
        m_u32EventMask |= WATCH_WRITE;
        LOG_DEBUG("sent uncomplete.");
        return;
    }
    m_u32SendDataLen = 0;
    m_u32EventMask &= ~WATCH_WRITE;
    LOG_DEBUG("sent complete, now disconnect it.");
    m_objTimeout.SetTimeoutMs(0);
    // Shutting only the sending side tells the board that no more text follows, while its own
    // close can still be read.
    HalfClose();
    MarkStopped();
    m_bDone = 1;
}

// Builds one line from the stored announcement: the document is printed and flattened, the part
// between the FBSuppress tags is cut out, and a newly written opening tag is put before it.
// Attributes set on the stored root therefore do not reach the command, but those set on each Band
// do.
Bool CMixController::BuildSuppressorCommand(Bool i_bBypass, Bool i_bFix)
{
    XMLElement* pSuppress = m_objSuppressDoc.FirstChildElement("FBSuppress");
    if (pSuppress == nullptr) {
        LOG_ERROR("found no 138 suppressor setting.");
        return FALSE;
    }
    pSuppress->SetAttribute("bypass", i_bBypass ? 1 : 0);
    pSuppress->SetAttribute("fix", i_bFix ? 1 : 0);
    pSuppress->DeleteAttribute("reset");
    for (XMLElement* pBand = pSuppress->FirstChildElement("Band"); pBand != nullptr;
         pBand = pBand->NextSiblingElement("Band")) {
        LOG_DEBUG("the Band element bypass = %d, fix = %d", i_bBypass, i_bFix);
        pBand->SetAttribute("bypass", i_bBypass ? 1 : 0);
        pBand->SetAttribute("fix", i_bFix ? 1 : 0);
    }
    XMLPrinter objPrinter;
    m_objSuppressDoc.Print(&objPrinter);
    std::string strFlat;
    for (const char* psz = objPrinter.CStr(); *psz != '\0'; ++psz) {
        if (*psz != '\n')
            strFlat += *psz;
    }
    // Removes the printer's indentation, four spaces per level. The search resumes at the same
    // place, so eight spaces vanish in two rounds, while six leave two behind.
    for (size_t nAt = strFlat.find("    "); nAt != std::string::npos; nAt = strFlat.find("    ", nAt))
        strFlat.erase(nAt, 4);
    strFlat += '\n';
    size_t nStart = strFlat.find("<FBSuppress");
    size_t nEnd = strFlat.find("</FBSuppress>");
    if (nStart == std::string::npos)
        printf("xxxxxxxxxx");
    // The first '>' does close the opening tag, since the printer writes one inside an attribute
    // value as an entity.
    size_t nOpenEnd = nStart == std::string::npos ? std::string::npos : strFlat.find('>', nStart);
    // An FBSuppress element without content is printed as <FBSuppress .../> and has no end tag, so
    // it ends here too.
    if (nStart == std::string::npos || nEnd == std::string::npos || nOpenEnd == std::string::npos || nOpenEnd > nEnd) {
        LOG_ERROR("wrong XML from 138??%s", strFlat.c_str());
        return FALSE;
    }
    // For <FBSuppress a="1"><Band/></FBSuppress> the opening tag ends at 17 and the end tag starts
    // at 25, so the 7 characters from 18 on are taken: <Band/>.
    std::string strBands = strFlat.substr(nOpenEnd + 1, nEnd - nOpenEnd - 1);
    LOG_DEBUG("band info: %s", strBands.c_str());
    char* pszCmd = new char[CMD_LEN];
    snprintf(pszCmd, CMD_LEN,
             "<FBSuppress channel=\"96\" no=\"0\" bypass=\"%u\" wide_band=\"1\" max_depth=\"-200\" fix=\"%u\">%s"
             "</FBSuppress>\n",
             i_bBypass ? 1u : 0u, i_bFix ? 1u : 0u, strBands.c_str());
    Bool bQueued = QueueLine(pszCmd);
    delete[] pszCmd;
    return bQueued;
}

// Drops the socket and all that belongs to this one connection, but keeps the send buffer, so its
// text can go out over the next one.
void CMixController::Disconnect()
{
    if (m_pSocket != nullptr) {
        m_pSocket->Cleanup();
        delete m_pSocket;
    }
    m_bStarted = 0;
    m_u32EventMask = 0;
    m_pSocket = nullptr;
    // Text of a closed connection never joins the next one's.
    m_u32RcvBufDataLen = 0;
    m_achRcvBuf[0] = '\0';
    LOG_DEBUG("set the 138 started false.");
}

void CMixController::ResetConnection()
{
    // This is the difference from a plain Disconnect(): queued text is given up together with the
    // connection.
    m_u32SendDataLen = 0;
    Disconnect();
}

void CMixController::HalfClose()
{
    // Queued data still goes out before the end of stream, and the socket object stays in place
    // until the board closes or a reconnect replaces it.
    if (m_pSocket != nullptr)
        shutdown(m_pSocket->GetFileDesc(), SHUT_WR);
}

// The point where all outgoing text enters the buffer. Text is added whole or, when there is no
// room, not at all with FALSE returned, so a command is not cut in the middle.
Bool CMixController::QueueText(const void* i_pText, UInt32 i_u32Len)
{
    CMutexGuard objGuard(&m_objMutex);
    // Added in 64 bits, as a 32-bit sum could wrap round to a small number and pass the test.
    if (static_cast<UInt64>(m_u32SendDataLen) + i_u32Len > SEND_BUF_LEN)
        return FALSE;
    memcpy(m_achSendBuf + m_u32SendDataLen, i_pText, i_u32Len);
    m_u32SendDataLen += i_u32Len;
    // Text queued after an exchange ended needs one more: not done until
    // it is sent too.
    m_bDone = 0;
    PostEvents(TASK_EVENT_READ);
    return TRUE;
}

// Adds no line end itself: the caller's text must already finish with '\n'.
Bool CMixController::QueueLine(const char* i_pszLine)
{
    LOG_DEBUG("send to 138: %s", i_pszLine);
    return QueueText(i_pszLine, static_cast<UInt32>(strlen(i_pszLine)));
}

// As with the commands that follow, TRUE means the text was queued, not that the board has
// received it. A later Run() pass sends it.
Bool CMixController::SendWakeup()
{
    return QueueLine("<Wakeup></Wakeup>\n");
}

Bool CMixController::SendStandby()
{
    return QueueLine("<Standby></Standby>\n");
}

Bool CMixController::SendReboot()
{
    return QueueLine("<Reboot></Reboot>\n");
}

Bool CMixController::SendReset()
{
    return QueueLine("<Reset></Reset>\n");
}

Bool CMixController::SetAmplifierVolume(SInt32 i_s32Db)
{
    char achCmd[CMD_LEN];
    snprintf(achCmd, sizeof(achCmd), "<AmplifierVolume>%d</AmplifierVolume>\n", i_s32Db);
    return QueueLine(achCmd);
}

Bool CMixController::SetLevelControl(UInt32 i_u32Channel, SInt32 i_s32Level)
{
    char achCmd[CMD_LEN];
    snprintf(achCmd, sizeof(achCmd), "<LevelControl channel=\"%u\">%d</LevelControl>\n", i_u32Channel, i_s32Level);
    return QueueLine(achCmd);
}

// Mute and phantom power travel as attributes and the gain as the element's text, so one call
// always sets all three together.
Bool CMixController::SetChannel(UInt32 i_u32Channel, UInt32 i_u32Mute, UInt32 i_u32PhantomPower, UInt32 i_u32Gain)
{
    CMutexGuard objGuard(&m_objMutex);
    char achCmd[CMD_LEN];
    snprintf(achCmd, sizeof(achCmd),
             "<Channel no=\"%u\" mute=\"%u\" phanpower=\"%u\" AEC=\"0\" NR=\"0\">%u</Channel>\n", i_u32Channel,
             i_u32Mute, i_u32PhantomPower, i_u32Gain);
    return QueueLine(achCmd);
}

Bool CMixController::SendCmd(const char* i_pszText)
{
    CMutexGuard objGuard(&m_objMutex);
    char achCmd[CMD_LEN];
    // The text goes between the tags as it stands, without escaping, so the caller must pass it in
    // a form valid inside an XML element.
    snprintf(achCmd, sizeof(achCmd), "<CMD>%s</CMD>\n", i_pszText);
    return QueueLine(achCmd);
}

// The output is fed from channel 96 as well as from the given input: SetMatrixMixer(2, 100) names
// output 100 with inputs 96 and 2.
Bool CMixController::SetMatrixMixer(UInt32 i_u32Input, UInt32 i_u32Output)
{
    CMutexGuard objGuard(&m_objMutex);
    char achCmd[CMD_LEN];
    snprintf(achCmd, sizeof(achCmd),
             "<MatrixMixer channel=\"%u\" mute=\"0\"><Input channel=\"%u\" mute=\"0\">0</Input><Input channel=\"%u\" "
             "mute=\"0\">0</Input></MatrixMixer>\n",
             i_u32Output, 96u, i_u32Input);
    return QueueLine(achCmd);
}

Bool CMixController::SetMatrixMixer3(UInt32 i_u32Input1, UInt32 i_u32Input2, UInt32 i_u32Output)
{
    CMutexGuard objGuard(&m_objMutex);
    char achCmd[CMD_LEN];
    snprintf(achCmd, sizeof(achCmd),
             "<MatrixMixer channel=\"%u\" mute=\"0\"><Input channel=\"%u\" mute=\"0\">0</Input><Input channel=\"%u\" "
             "mute=\"0\">0</Input><Input channel=\"%u\" mute=\"0\">0</Input></MatrixMixer>\n",
             i_u32Output, 96u, i_u32Input1, i_u32Input2);
    return QueueLine(achCmd);
}

// Works in two steps: all values are first copied into local arrays, then compared with the
// records. When the reload fails nothing has been touched, and values and flags stay as they were.
Bool CMixController::LoadSettings()
{
    // The values are read under the table's lock and applied under ours:
    // the sending path reloads while it holds ours.
    struct T_Stereo {
        UInt8 bMute;
        SInt32 s32Level;
    } astIn[STEREO_IN_COUNT], astOut[STEREO_OUT_COUNT];
    struct T_Mic {
        UInt8 bMute, bPhantom;
        SInt32 s32Volume, s32Gain;
    } astMic[MIC_COUNT];
    // One reload covers all keys: 5 x 2 for the inputs, 7 x 4 for the microphones and 3 x 2 for
    // the outputs, 44 in total.
    std::vector<stParamKey> vecKeys;
    for (const T_StereoKeys& stKeys : STEREO_IN_KEYS)
        vecKeys.insert(vecKeys.end(), {{SECTION, stKeys.pszMuteKey}, {SECTION, stKeys.pszLevelKey}});
    for (const T_MicKeys& stKeys : MIC_KEYS)
        vecKeys.insert(vecKeys.end(), {{SECTION, stKeys.pszMuteKey},
                                       {SECTION, stKeys.pszVolumeKey},
                                       {SECTION, stKeys.pszPhantomKey},
                                       {SECTION, stKeys.pszGainKey}});
    for (const T_StereoKeys& stKeys : STEREO_OUT_KEYS)
        vecKeys.insert(vecKeys.end(), {{SECTION, stKeys.pszMuteKey}, {SECTION, stKeys.pszLevelKey}});
    auto fnReadStereo = [](T_Stereo& o_stValue, const T_StereoKeys& i_stKeys) {
        o_stValue.bMute = IsYes(i_stKeys.pszMute) ? 1 : 0;
        o_stValue.s32Level = Number(i_stKeys.pszLevel);
    };
    if (!ReloadParams(vecKeys.data(), static_cast<UInt32>(vecKeys.size()), [&] {
            for (UInt32 i = 0; i < STEREO_IN_COUNT; ++i)
                fnReadStereo(astIn[i], STEREO_IN_KEYS[i]);
            for (UInt32 i = 0; i < MIC_COUNT; ++i) {
                const T_MicKeys& stKeys = MIC_KEYS[i];
                astMic[i].bMute = IsYes(stKeys.pszMute) ? 1 : 0;
                astMic[i].s32Volume = Number(stKeys.pszVolume);
                astMic[i].bPhantom = IsYes(stKeys.pszPhantom) ? 1 : 0;
                astMic[i].s32Gain = Number(stKeys.pszGain);
            }
            for (UInt32 i = 0; i < STEREO_OUT_COUNT; ++i)
                fnReadStereo(astOut[i], STEREO_OUT_KEYS[i]);
        }))
        return FALSE;
    // Taken only after the table's lock is released. SendPending() takes the two in the opposite
    // order, so holding both here could deadlock.
    CMutexGuard objGuard(&m_objMutex);
    auto fnStereo = [](T_MixStereoChannel& io_stRecord, const T_Stereo& i_stValue) {
        Update<UInt8>(io_stRecord.bMute, io_stRecord.bMuteChanged, i_stValue.bMute);
        Update<SInt32>(io_stRecord.s32Level, io_stRecord.bLevelChanged, i_stValue.s32Level);
    };
    for (UInt32 i = 0; i < STEREO_IN_COUNT; ++i)
        fnStereo(m_astStereoIn[i], astIn[i]);
    for (UInt32 i = 0; i < MIC_COUNT; ++i) {
        T_MixMicChannel& stMic = m_astMic[i];
        Update<UInt8>(stMic.bMute, stMic.bMuteChanged, astMic[i].bMute);
        Update<SInt32>(stMic.s32Volume, stMic.bVolumeChanged, astMic[i].s32Volume);
        Update<UInt8>(stMic.bPhantomPower, stMic.bPhantomChanged, astMic[i].bPhantom);
        Update<SInt32>(stMic.s32Gain, stMic.bGainChanged, astMic[i].s32Gain);
    }
    for (UInt32 i = 0; i < STEREO_OUT_COUNT; ++i)
        fnStereo(m_astStereoOut[i], astOut[i]);
    return TRUE;
}

// The lock is held for the whole batch, so Run() cannot send half of it and no other caller's
// command lands in between. Each flag is cleared once its record has been dealt with.
Bool CMixController::SendChangedSettings()
{
    CMutexGuard objGuard(&m_objMutex);
    auto fnStereo = [this](T_MixStereoChannel& io_stRecord) {
        UInt32 u32Chn = static_cast<UInt32>(io_stRecord.s32Channel);
        if (io_stRecord.bMuteChanged) {
            // Both channels of the pair get the same value: a change in the record for channel 100
            // goes to 100 and 101. Phantom power and gain are sent as 0, as stereo records hold
            // neither.
            SetChannel(u32Chn, io_stRecord.bMute, 0, 0);
            SetChannel(u32Chn + 1, io_stRecord.bMute, 0, 0);
        }
        if (io_stRecord.bLevelChanged) {
            SetLevelControl(u32Chn, io_stRecord.s32Level);
            SetLevelControl(u32Chn + 1, io_stRecord.s32Level);
        }
        io_stRecord.bMuteChanged = 0;
        io_stRecord.bLevelChanged = 0;
    };
    for (T_MixStereoChannel& stRecord : m_astStereoIn)
        fnStereo(stRecord);
    for (T_MixMicChannel& stMic : m_astMic) {
        UInt32 u32Chn = static_cast<UInt32>(stMic.s32Channel);
        // One command carries these three values, so a change in any of them sends all three with
        // their current state. Volume has a command of its own.
        if (stMic.bMuteChanged || stMic.bPhantomChanged || stMic.bGainChanged)
            SetChannel(u32Chn, stMic.bMute, stMic.bPhantomPower, static_cast<UInt32>(stMic.s32Gain));
        if (stMic.bVolumeChanged)
            SetLevelControl(u32Chn, stMic.s32Volume);
        stMic.bMuteChanged = 0;
        stMic.bVolumeChanged = 0;
        stMic.bPhantomChanged = 0;
        stMic.bGainChanged = 0;
    }
    for (T_MixStereoChannel& stRecord : m_astStereoOut)
        fnStereo(stRecord);
    return TRUE;
}

Bool CMixController::AdjustSuppressor()
{
    {
        CMutexGuard objGuard(&m_objMutex);
        LOG_DEBUG("here need adjust FBSuppressor now.");
        // Only notes the request. Repeated calls before the next exchange collapse into one
        // command, built from the table's values at that time.
        m_bAdjustSuppressor = 1;
    }
    PostEvents(TASK_EVENT_READ);
    return TRUE;
}

Bool CMixController::ResetSuppressor()
{
    CMutexGuard objGuard(&m_objMutex);
    // SendPending() follows a queued reset with an adjustment, so a separate AdjustSuppressor()
    // call is not needed.
    m_bResetSuppressor = 1;
    PostEvents(TASK_EVENT_READ);
    return TRUE;
}

// True once the socket has accepted all queued text; this is no confirmation by the board.
// Queueing anything more turns it false again.
Bool CMixController::IsDone()
{
    CMutexGuard objGuard(&m_objMutex);
    return m_bDone;
}

std::string CMixController::PendingText()
{
    CMutexGuard objGuard(&m_objMutex);
    // Built with an explicit length because the send buffer has no terminating NUL. The caller
    // gets a copy that later sends do not change.
    return std::string(m_achSendBuf, m_u32SendDataLen);
}
