/*
 * Turns text commands from the local event task, and from the main loop's automatic recording,
 * into work-mode changes, play-status changes and requests to the rest of the program.
 * EventCallbackFeedback tries the event table first and passes other text to HandleModeCommand,
 * which picks a handler by the leading characters. The set-mode and play-control handlers parse
 * the text, then take one shared lock, check the current mode, act through Actions() and write the
 * reply before letting go. Record and playback are entered from idle alone, so changing between
 * them takes two commands.
 */
#include "localcontrol.h"

#include <cstdio>
#include <cstring>

#include <strings.h>

#include "baselib/logger.h"
#include "baselib/mutex.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/stringparser.h"

// Written under WorkModeMutex but read without it, hence atomic.
std::atomic<UInt32> g_ePlaybackStatus(PLAYBACK_STATUS_PLAY);
// Filled by main from the loaded parameters before the event task starts, so a first event with
// unchanged values requests no new output.
char g_szHDMILastForceOutputFmt[32];
char g_szLastForceOutputCS[32];

namespace {
// Words of a command: "%[^_]_%[^_]" with each word cut to its buffer.
enum { FIRST_WORD_SIZE = 32, SECOND_WORD_SIZE = 64 };
// Free space at or below which a record start is logged.
enum { LOW_DISK_SPACE_MB = 9 };

// Null stands for the program's own set, which Actions() looks up at the time of use.
std::atomic<CControlActions*> s_pActions(nullptr);

// Held over every work-mode change and play-status change.
CMutex& WorkModeMutex()
{
    // Constructed on the first call, so the lock does not depend on the order in which static
    // objects are set up.
    static CMutex s_objMutex;
    return s_objMutex;
}

CControlActions& Actions()
{
    CControlActions* pActions = s_pActions.load();
    return pActions != nullptr ? *pActions : ProgramControlActions();
}

// Copies up to the end or the next underscore, cut to the buffer.
const char* CopyWord(const char* i_pszText, char* o_pszWord, size_t i_u32Size)
{
    // The copy may be cut, but the returned pointer skips the whole word, so parsing goes on at
    // the real underscore or the end. The size must be at least 1, as size - 1 would wrap at 0.
    size_t u32Len = strcspn(i_pszText, "_");
    size_t u32Copy = u32Len < i_u32Size - 1 ? u32Len : i_u32Size - 1;
    memcpy(o_pszWord, i_pszText, u32Copy);
    o_pszWord[u32Copy] = '\0';
    return i_pszText + u32Len;
}

// The second word of "first_second[_...]"; empty when there is none.
void SecondWord(const char* i_pszMessage, char* o_pszWord, size_t i_u32Size)
{
    // Only looked at for being empty, so cutting a long first word changes nothing.
    // "setworkmode_record_x" yields "record"; "setworkmode" and "_record" both yield an empty
    // word.
    char szFirst[FIRST_WORD_SIZE];
    const char* pszRest = CopyWord(i_pszMessage, szFirst, sizeof(szFirst));
    o_pszWord[0] = '\0';
    // "%[^_]" needs at least one character before the underscore.
    if (szFirst[0] != '\0' && *pszRest == '_')
        CopyWord(pszRest + 1, o_pszWord, i_u32Size);
}

// The format must take exactly one string. Without a buffer nothing is written, and a text too
// long for it is cut but still terminated.
void Reply(char* o_pszReply, int i_s32Size, const char* i_pszFormat, const char* i_pszMode)
{
    if (o_pszReply != nullptr && i_s32Size > 0)
        snprintf(o_pszReply, size_t(i_s32Size), i_pszFormat, i_pszMode);
}

// The target must hold 32 bytes, the size of both g_sz...Last... buffers.
void CopyLast(char* o_pszLast, const char* i_pszValue)
{
    SafeStrNCpy(o_pszLast, i_pszValue, 32);
}

void ReoutputHdmi()
{
    // Only the format key is read again here; the colour space is compared as the buffer holds it.
    // After a failed reload the last values stay, so a later event still sees the difference.
    if (!Actions().ReloadParam("hdmi_fource_output_format")) {
        LOG_ERROR("######parse the xml failed");
        return;
    }
    Bool bChanged;
    {
        // The controller's reload writes the same buffers.
        CParamTableLock objParamLock;
        bChanged = strcasecmp(g_szHDMIForceOutputFmt, g_szHDMILastForceOutputFmt) != 0 ||
                   strcasecmp(g_szForceOutputCS[0], g_szLastForceOutputCS) != 0;
        CopyLast(g_szHDMILastForceOutputFmt, g_szHDMIForceOutputFmt);
        CopyLast(g_szLastForceOutputCS, g_szForceOutputCS[0]);
    }
    // The request is made after the table lock is released; bChanged carries the result out of the
    // locked block.
    if (bChanged)
        Actions().RequestHdmiReoutput();
}

void AdjustColorSpace()
{
    if (!Actions().ReloadParam("fource_output_color_space")) {
        LOG_ERROR("parse the xml failed");
        return;
    }
    Bool bChanged;
    {
        CParamTableLock objParamLock;
        // The format is left out of both the comparison and the copy, so a format change not yet
        // applied is still noticed by the next "e_reoutput_hdmi".
        bChanged = strcasecmp(g_szForceOutputCS[0], g_szLastForceOutputCS) != 0;
        CopyLast(g_szLastForceOutputCS, g_szForceOutputCS[0]);
    }
    if (bChanged)
        Actions().RequestHdmiReoutput();
}

void PlugDetectEvent()
{
    // A failed reload is logged but does not end the handler: the buffer keeps its value, and that
    // setting is applied again.
    if (!Actions().ReloadParam("plug_detect_enable"))
        LOG_ERROR("######parse the xml failed");
    char szEnable[sizeof(g_szPlugDetectEnable)];
    CopyParam(g_szPlugDetectEnable, szEnable);
    Actions().SetPlugDetectEnable(szEnable[0] == 'y' ? TRUE : FALSE);
}

void Reselect()
{
    Actions().AdjustFrontEnd();
    Actions().RequestReselect();
    Actions().ButtonSelect();
}

struct T_Event {
    const char* pszName;
    void (*pfnHandle)();
};

// Names are compared whole, without regard to case, so "e_reselect_x" falls through to the mode
// commands. The lambdas capture nothing, which is what lets them convert to a plain function
// pointer.
const T_Event s_aEvents[] = {
    {"e_reselect", Reselect},
    {"e_cec_system_standby", [] { Actions().SendSinkCec(1); }},
    {"e_cec_one_touch_play", [] { Actions().SendSinkCec(0); }},
    {"e_reoutput_hdmi", ReoutputHdmi},
    {"e_adjust_cs", AdjustColorSpace},
    {"e_adjust_audio", [] { Actions().AdjustAudio(); }},
    {"e_mjpeg_set", [] { Actions().RequestMjpegSet(); }},
    {"e_plug_detect", PlugDetectEvent},
    {"e_adjust_input_hdcp", [] { Actions().ApplyHDCPSettings(); }},
};

enum { REQ_UNKNOWN = -1 };

// Only the leading letters count: "Recording" is taken as record, while an empty word matches
// nothing and gives REQ_UNKNOWN.
SInt32 RequestedMode(const char* i_pszWord)
{
    if (strncasecmp(i_pszWord, "idle", 4) == 0)
        return WORK_MODE_IDLE;
    if (strncasecmp(i_pszWord, "record", 6) == 0)
        return WORK_MODE_RECORD;
    if (strncasecmp(i_pszWord, "playback", 8) == 0)
        return WORK_MODE_PLAYBACK;
    return REQ_UNKNOWN;
}

// Idle to record or playback: a disk must be there.
Bool DiskThere(char* o_pszReply, int i_s32Size)
{
    if (Actions().IsDiskMounted())
        return TRUE;
    Reply(o_pszReply, i_s32Size, "fail,workmode is %s, no u-disk", WorkModeName(WORK_MODE_IDLE));
    return FALSE;
}

// Runs with WorkModeMutex held by HandleSetWorkMode and the mode idle. The mode becomes record
// only after the recorder has started, so each failure leaves it idle.
SInt32 StartRecording(char* o_pszReply, int i_s32Size)
{
    if (!DiskThere(o_pszReply, i_s32Size))
        return 0;
    UInt32 u32Free = Actions().GetDiskSpace();
    // Low space is logged and does not refuse the start: 9 MB gives the warning, 10 MB does not.
    if (u32Free <= LOW_DISK_SPACE_MB)
        LOG_WARN("u-disk free space %uMB", u32Free);
    if (!Actions().StartRecord()) {
        // Nothing holds the disk between the look above and the start: one
        // pulled meanwhile is refused by the recorder and answered as none.
        if (DiskThere(o_pszReply, i_s32Size))
            Reply(o_pszReply, i_s32Size, "fail,workmode is %s,start record err", WorkModeName(WORK_MODE_IDLE));
        return 0;
    }
    Actions().ShowRecordLine();
    g_eWorkMode = WORK_MODE_RECORD;
    Reply(o_pszReply, i_s32Size, "ok,workmode is %s", WorkModeName(WORK_MODE_RECORD));
    return 1;
}
} // namespace

void SetControlActions(CControlActions* i_pActions)
{
    // Only the pointer is kept, so the caller still owns the object and must keep it alive while
    // it is installed.
    s_pActions = i_pActions;
}

const char* WorkModeName(UInt32 i_u32Mode)
{
    if (i_u32Mode == WORK_MODE_RECORD)
        return "record";
    if (i_u32Mode == WORK_MODE_PLAYBACK)
        return "playback";
    return "idle";
}

void RequestReselect()
{
    Actions().RequestReselect();
}

void SetPlayControl(UInt32 i_u32Request)
{
    Actions().SetPlayControl(i_u32Request);
}

void EventCallbackFeedback(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize)
{
    if (i_pszMessage == nullptr)
        return;
    for (const T_Event& stEvent : s_aEvents) {
        if (strcasecmp(i_pszMessage, stEvent.pszName) == 0) {
            stEvent.pfnHandle();
            return;
        }
    }
    // A refused mode command still counts as recognised, so this logs only text that no handler
    // took.
    if (HandleModeCommand(i_pszMessage, o_pszReply, i_s32ReplySize) == 0)
        LOG_ERROR("######receive a unsupport message:<%s>.", i_pszMessage);
}

SInt32 HandleModeCommand(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize)
{
    if (o_pszReply != nullptr && i_s32ReplySize > 0)
        memset(o_pszReply, 0, size_t(i_s32ReplySize));
    if (i_pszMessage == nullptr)
        return 0;
    // The handlers' own results are dropped; a refusal shows in the reply alone. "setworkmode_foo"
    // in idle returns 1 with the reply "fail,work mode is idle".
    if (strncasecmp(i_pszMessage, "playcontrol", 11) == 0) {
        HandlePlayControl(i_pszMessage, o_pszReply, i_s32ReplySize);
        return 1;
    }
    if (strncasecmp(i_pszMessage, "setworkmode", 11) == 0) {
        HandleSetWorkMode(i_pszMessage, o_pszReply, i_s32ReplySize);
        return 1;
    }
    if (strncasecmp(i_pszMessage, "getplaymode", 11) == 0) {
        const char* pszStatus = "invalid";
        // The queries read the atomics without the lock, so they answer at once even while a
        // recording is being started or stopped.
        if (g_eWorkMode.load() == WORK_MODE_PLAYBACK)
            pszStatus = g_ePlaybackStatus.load() == PLAYBACK_STATUS_PAUSE ? "pause" : "play";
        Reply(o_pszReply, i_s32ReplySize, "%s", pszStatus);
        return 1;
    }
    if (strncasecmp(i_pszMessage, "getworkmode", 11) == 0) {
        Reply(o_pszReply, i_s32ReplySize, "%s", WorkModeName(g_eWorkMode.load()));
        return 1;
    }
    return 0;
}

SInt32 HandleSetWorkMode(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize)
{
    if (i_pszMessage == nullptr)
        return 0;
    LOG_INFO("recv setworkmode msg: %s", i_pszMessage);
    char szWord[SECOND_WORD_SIZE];
    SecondWord(i_pszMessage, szWord, sizeof(szWord));
    const SInt32 s32Wanted = RequestedMode(szWord);

    // Held to the end of the function, so the mode read next stays current through the checks and
    // actions, and a second command waits for the first to finish.
    CMutexGuard objGuard(&WorkModeMutex());
    const UInt32 u32Mode = g_eWorkMode.load();
    if (s32Wanted == REQ_UNKNOWN) {
        Reply(o_pszReply, i_s32ReplySize, "fail,work mode is %s", WorkModeName(u32Mode));
        return 0;
    }
    // Asking for the current mode succeeds without any action, so a repeated "setworkmode_record"
    // does not restart the recorder. REQ_UNKNOWN has returned above and never reaches this cast.
    if (UInt32(s32Wanted) == u32Mode) {
        Reply(o_pszReply, i_s32ReplySize, "ok,work mode is %s", WorkModeName(u32Mode));
        return 1;
    }
    if (s32Wanted == WORK_MODE_IDLE && u32Mode == WORK_MODE_RECORD) {
        // Unlocked readers see idle from here on, while the recorder is still being stopped; other
        // mode commands wait on the lock.
        g_eWorkMode = WORK_MODE_IDLE;
        Actions().HideWorkModeInfo();
        Actions().StopRecord();
        Reply(o_pszReply, i_s32ReplySize, "ok,work mode is %s", WorkModeName(WORK_MODE_IDLE));
        return 1;
    }
    if (s32Wanted == WORK_MODE_IDLE) {
        // From playback.
        g_eWorkMode = WORK_MODE_IDLE;
        // The mode is stored before the request, so a thread acting on the request at once finds
        // the new mode.
        Actions().RequestReselect();
        Reply(o_pszReply, i_s32ReplySize, "ok,workmode is %s", WorkModeName(WORK_MODE_IDLE));
        return 1;
    }
    if (u32Mode != WORK_MODE_IDLE) {
        // Record and playback never follow each other.
        Reply(o_pszReply, i_s32ReplySize, "fail,workmode is %s", WorkModeName(u32Mode));
        return 0;
    }
    // Only idle is left as the current mode from here on.
    if (s32Wanted == WORK_MODE_RECORD)
        return StartRecording(o_pszReply, i_s32ReplySize);
    if (!DiskThere(o_pszReply, i_s32ReplySize))
        return 0;
    g_eWorkMode = WORK_MODE_PLAYBACK;
    // The play status outlives a playback, so a pause left from the last one would otherwise carry
    // over into this one.
    g_ePlaybackStatus = PLAYBACK_STATUS_PLAY;
    Actions().RequestReselect();
    Reply(o_pszReply, i_s32ReplySize, "ok,workmode is %s", WorkModeName(WORK_MODE_PLAYBACK));
    return 1;
}

SInt32 HandlePlayControl(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize)
{
    if (i_pszMessage == nullptr)
        return 0;
    LOG_INFO("recv playback control msg:%s", i_pszMessage);
    char szWord[SECOND_WORD_SIZE];
    SecondWord(i_pszMessage, szWord, sizeof(szWord));
    // The values index s_aWords and UNKNOWN is its length, so both must keep the same order.
    // "playcontrol_next" matches at index 4, which is NEXT.
    enum { PAUSE, RESUME, TOGGLE, PREV, NEXT, UNKNOWN };
    static const struct {
        const char* pszWord;
        size_t u32Len;
    } s_aWords[] = {{"pause", 5}, {"resume", 6}, {"tooglepause", 11}, {"prev", 4}, {"next", 4}};
    int s32Control = UNKNOWN;
    for (int i = 0; i < UNKNOWN && s32Control == UNKNOWN; ++i) {
        if (strncasecmp(szWord, s_aWords[i].pszWord, s_aWords[i].u32Len) == 0)
            s32Control = i;
    }

    CMutexGuard objGuard(&WorkModeMutex());
    const UInt32 u32Mode = g_eWorkMode.load();
    // Checked before the mode, so an unknown word is answered with "command err" in every mode.
    if (s32Control == UNKNOWN) {
        Reply(o_pszReply, i_s32ReplySize, "invalid,workmode is %s, command err", WorkModeName(u32Mode));
        return 0;
    }
    if (u32Mode != WORK_MODE_PLAYBACK) {
        Reply(o_pszReply, i_s32ReplySize, "invalid,workmode is %s", WorkModeName(u32Mode));
        return 0;
    }
    switch (s32Control) {
    case PAUSE: g_ePlaybackStatus = PLAYBACK_STATUS_PAUSE; break;
    case RESUME: g_ePlaybackStatus = PLAYBACK_STATUS_PLAY; break;
    case TOGGLE:
        // The load and the store are two steps; the lock keeps another play command from coming
        // between them.
        g_ePlaybackStatus =
            g_ePlaybackStatus.load() == PLAYBACK_STATUS_PLAY ? PLAYBACK_STATUS_PAUSE : PLAYBACK_STATUS_PLAY;
        break;
    // Previous and next only pass a request on and leave the play status as it is, paused or
    // playing.
    case PREV: Actions().SetPlayControl(PLAY_CONTROL_PREV); break;
    default: Actions().SetPlayControl(PLAY_CONTROL_NEXT); break;
    }
    Reply(o_pszReply, i_s32ReplySize, "%s", "ok");
    return 1;
}
