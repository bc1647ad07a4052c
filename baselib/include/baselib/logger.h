// Logging front end: every program writes to the one log4cpp category
// "CATEGORY" with printf-style messages that end in " --[file:line]".
#ifndef BASELIB_LOGGER_H
#define BASELIB_LOGGER_H

#include <cstdarg>

// log4cpp priorities used by the system.
enum {
    LOG_PRIO_ERROR = 300,
    LOG_PRIO_WARN = 400,
    LOG_PRIO_INFO = 600,
    LOG_PRIO_DEBUG = 700,
};

// Configures log4cpp from a property file. Returns true when the file was
// read; otherwise the category stays as it was (messages go nowhere unless
// an appender was added) and false is returned.
bool LogInit(const char* i_pszPropertyFile);
// Flushes and removes every appender (the program's last logging call).
void LogShutdown();
// Formats the message, appends " --[<file>:<line>]" and logs it at the
// given priority. Cheap when the priority is disabled.
void LogWrite(int i_s32Priority, const char* i_pszFile, unsigned i_u32Line, const char* i_pszFormat, ...)
    __attribute__((format(printf, 4, 5)));
void LogWriteV(int i_s32Priority, const char* i_pszFile, unsigned i_u32Line, const char* i_pszFormat, va_list i_args);
bool LogEnabled(int i_s32Priority);

// Source file name without its folders.
constexpr const char* LogBaseName(const char* i_pszPath)
{
    const char* pszBase = i_pszPath;
    for (const char* p = i_pszPath; *p; ++p) {
        if (*p == '/')
            pszBase = p + 1;
    }
    return pszBase;
}

#define KIV_LOG(prio, ...) LogWrite((prio), LogBaseName(__FILE__), __LINE__, __VA_ARGS__)
#define LOG_ERROR(...) KIV_LOG(LOG_PRIO_ERROR, __VA_ARGS__)
#define LOG_WARN(...) KIV_LOG(LOG_PRIO_WARN, __VA_ARGS__)
#define LOG_INFO(...) KIV_LOG(LOG_PRIO_INFO, __VA_ARGS__)
#define LOG_DEBUG(...) KIV_LOG(LOG_PRIO_DEBUG, __VA_ARGS__)

#endif
