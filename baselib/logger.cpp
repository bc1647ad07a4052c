#include "baselib/logger.h"

#include <cstdio>
#include <string>

#include <log4cpp/Category.hh>
#include <log4cpp/PropertyConfigurator.hh>

namespace {

// log4cpp makes its category table on first use without a lock: the first
// use happens once, here, and every other thread waits for it. The category
// is looked up at every call (a thread may still log while the table is
// destroyed at exit, where a kept reference would point nowhere).
log4cpp::Category& Cat()
{
    static const bool s_bMade = (log4cpp::Category::getInstance("CATEGORY"), true);
    (void)s_bMade;
    return log4cpp::Category::getInstance("CATEGORY");
}

} // namespace

bool LogInit(const char* i_pszPropertyFile)
{
    try {
        log4cpp::PropertyConfigurator::configure(i_pszPropertyFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "log configuration %s failed: %s\n", i_pszPropertyFile, e.what());
        return false;
    }
    return true;
}

void LogShutdown()
{
    log4cpp::Category::shutdown();
}

bool LogEnabled(int i_s32Priority)
{
    return Cat().isPriorityEnabled(i_s32Priority);
}

void LogWriteV(int i_s32Priority, const char* i_pszFile, unsigned i_u32Line, const char* i_pszFormat, va_list i_args)
{
    log4cpp::Category& cat = Cat();
    if (!cat.isPriorityEnabled(i_s32Priority))
        return;
    char szBuf[1024];
    va_list args;
    va_copy(args, i_args);
    int n = std::vsnprintf(szBuf, sizeof(szBuf), i_pszFormat, args);
    va_end(args);
    std::string strMsg;
    if (n < 0) {
        strMsg = i_pszFormat;
    } else if (static_cast<size_t>(n) < sizeof(szBuf)) {
        strMsg.assign(szBuf, static_cast<size_t>(n));
    } else {
        strMsg.resize(static_cast<size_t>(n) + 1);
        va_copy(args, i_args);
        std::vsnprintf(&strMsg[0], strMsg.size(), i_pszFormat, args);
        va_end(args);
        strMsg.resize(static_cast<size_t>(n));
    }
    char szTail[256];
    std::snprintf(szTail, sizeof(szTail), " --[%s:%u]", i_pszFile, i_u32Line);
    strMsg += szTail;
    cat.log(i_s32Priority, strMsg);
}

void LogWrite(int i_s32Priority, const char* i_pszFile, unsigned i_u32Line, const char* i_pszFormat, ...)
{
    va_list args;
    va_start(args, i_pszFormat);
    LogWriteV(i_s32Priority, i_pszFile, i_u32Line, i_pszFormat, args);
    va_end(args);
}
