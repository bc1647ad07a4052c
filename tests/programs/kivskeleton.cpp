// A small appliance-style program built only for tests: the start-up and
// shut-down skeleton of the appliance programs over the whole base runtime,
// with a tiny message vocabulary on the local event port:
//   "get <key>"    -> the parameter's buffer as loaded
//   "reload <key>" -> re-reads that key from the parameter file, then as "get"
//   "eth"          -> the selected interface
//   anything else  -> no reply
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>
#include <unistd.h>

#include "baselib/eventthread.h"
#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/pidlock.h"
#include "baselib/selectevent.h"
#include "baselib/signalhandler.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"
#include "baselib/watchdog.h"
#include "baselib/xmlparamfile.h"

#include "eventmonitor/eventmonitor.h"
#include "programruntime.h"

namespace {

const char* const kPidFile = "/var/run/kiv.pid";
CEventMonitorTask* s_pEventTask = nullptr;

void Usage(const char* i_pszName)
{
    printf("usage: %s [-h] [-D]\n", i_pszName);
}

const stParamItem* FindRow(const char* i_pszKey)
{
    for (const stParamItem& r : g_aParams) {
        if (std::strcmp(r.pszKey, i_pszKey) == 0)
            return &r;
    }
    return nullptr;
}

void EventCallbackFeedback(const char* i_pszMsg, char* o_pszReply, int i_s32Size)
{
    if (std::strcmp(i_pszMsg, "eth") == 0) {
        snprintf(o_pszReply, i_s32Size, "%s", g_szEthSelect);
        return;
    }
    bool bReload = std::strncmp(i_pszMsg, "reload ", 7) == 0;
    if (!bReload && std::strncmp(i_pszMsg, "get ", 4) != 0)
        return;
    const char* pszKey = i_pszMsg + (bReload ? 7 : 4);
    const stParamItem* pRow = FindRow(pszKey);
    if (pRow == nullptr) {
        snprintf(o_pszReply, i_s32Size, "unknown key");
        return;
    }
    if (bReload) {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        if (objFile.Load() == 0)
            load_param(&objFile, "CHANNEL_1", pszKey);
    }
    snprintf(o_pszReply, i_s32Size, "%s=%s", pszKey, pRow->pszBuffer);
}

} // namespace

int main(int argc, char** argv)
{
    static const struct option aOptions[] = {
        {"help", no_argument, nullptr, 'h'}, {"daemon", no_argument, nullptr, 'D'}, {nullptr, 0, nullptr, 0}};
    bool bDaemon = false;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hD", aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': Usage(argv[0]); return 0;
        case 'D': bDaemon = true; break;
        default: Usage(argv[0]); return 1;
        }
    }
    if (bDaemon) {
        if (daemon(0, 0) != 0)
            return 1;
        CreateWatchdog(argv[0]);
    }

    if (!TakePidLock(kPidFile))
        return 1;

    StartProgramRuntime();

    s_pEventTask = new CEventMonitorTask;
    s_pEventTask->m_pszAddr = "127.0.0.1";
    s_pEventTask->m_u16Port = 1234;
    s_pEventTask->m_pEventCallbackFeedback = EventCallbackFeedback;
    s_pEventTask->InitSendSocket();
    s_pEventTask->PostEvents(TASK_EVENT_START);
    printf("started\n");
    fflush(stdout);

    while (g_bRunFlag)
        CThread::SleepMs(200);

    s_pEventTask->PostEvents(TASK_EVENT_KILL);
    StopProgramRuntime();
    return 0;
}
