/*
 * Reports a failed check to stderr, then to the log, and aborts the process.
 */
#include "baselib/fatalcheck.h"

#include <cstdio>
#include <cstdlib>

#include "baselib/logger.h"

void FatalCheckFailed(const char* i_pszExpr, const char* i_pszFile, unsigned i_u32Line, const char* i_pszFunction)
{
    std::fprintf(stderr, "fatal check failed: %s, file %s, line %u, function %s\n", i_pszExpr, i_pszFile, i_u32Line,
                 i_pszFunction);
    // Flushed explicitly because abort need not write out buffered output.
    std::fflush(stderr);
    LogWrite(LOG_PRIO_ERROR, LogBaseName(i_pszFile), i_u32Line, "fatal check failed: %s in %s", i_pszExpr,
             i_pszFunction);
    std::abort();
}
