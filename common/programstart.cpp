#include "common/programstart.h"

#include "baselib/eventthread.h"
#include "baselib/idletask.h"
#include "baselib/logger.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"
#include "baselib/xmlparamfile.h"

void StartRuntimeThreads(std::initializer_list<int> i_lstSignals, CSignalHandler::PFN_SIGNAL_HANDLER i_pfnHandler,
                         UInt32 i_u32PoolThreads)
{
    CThread::InitThreadAttr(0x100000);
    for (int s32Signal : i_lstSignals)
        CSignalHandler::AddSignal(s32Signal);
    CSignalHandler::Create(i_pfnHandler);
    CTaskThreadPool::AddDefaultThreads(i_u32PoolThreads);
    CTimeoutTask::StartTimeoutThread(100, 0);
    select_startevents();
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    CIdleTask::StartIdleThread();
}

bool LoadProgramParams(E_ParamDefaults i_eDefaults)
{
    SelectParamDefaults(i_eDefaults);
    CXmlParamFile objFile(KIV_PARAM_FILE);
    if (objFile.Load() != 0) {
        LOG_ERROR("parse the xml failed");
        return false;
    }
    // A file whose text does not parse is never written over with the
    // defaults the program then runs on: its settings may still be mended.
    if (objFile.ParseFailed())
        LOG_ERROR("parse the xml failed, running on the defaults, the file left as it is");
    load_all_params(&objFile, objFile.ParseFailed() ? FALSE : TRUE);
    return true;
}
