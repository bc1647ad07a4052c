/*
 * Surrounds the transport stream parser with its helpers: a table that turns result codes into
 * texts, the version string and one log sink for the whole process. Log calls are dropped until
 * TSParserSetLogOut installs a callback. CreateTSParser hands out a CTSParser as an ITSParser,
 * which the caller owns until DestroyTSParser.
 */
#include "tslib/itsparser.h"

#include <atomic>
#include <cstdio>

#include "tsparser.h"

// The texts are the parser's own wording, kept byte for byte.
const T_TSParseErrorInfo g_aErrorInfo[] = {
    {0, "Opertaion is successful."},
    {1, "Opertaion is failed."},
    {2, "Unexpected error."},
    {3, "Not implemented function."},
    {4, "Alloc Memory Failed."},
    {5, "Out of memory."},
    {6, "Invalid parameter."},
    {7, "No Interface."},
    {8, "Invalid pointer."},
    {9, "Invalid handle."},
    {10, "It is not TS packet."},
    {11, "It is unknown TS packet."},
    {12, "It is null TS packet."},
    {13, "It is ECM TS packet."},
    {14, "It is NIT TS packet."},
    {15, "It is PES padding packet."},
    {16, "It is not filtered TS packet."},
    {17, "It is not required data."},
    {18, "It is invalid config."},
    {19, "The parsing need next TS packet."},
    {20, "PAT has not found."},
    {21, "PMT has not found."},
    {22, "PMT count is zero."},
    {23, "CRC verify failed."},
    {24, "TS packet data error."},
};
const SInt32 g_s32ErrorInfoCount = sizeof(g_aErrorInfo) / sizeof(g_aErrorInfo[0]);

namespace {
// Process-wide like the muxer's; set once by whoever wants the diagnostics.
std::atomic<TSMuxLogFunc> g_TSLogOut{nullptr};
} // namespace

void TSParserSetLogOut(TSMuxLogFunc i_pfnLog)
{
    g_TSLogOut.store(i_pfnLog);
}

void TSParserLogOut(int i_s32Level, const char* i_pszFile, int i_s32Line, const char* i_pszFormat, ...)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the sink in between.
    TSMuxLogFunc pfnLog = g_TSLogOut.load();
    if (pfnLog == nullptr)
        return;
    va_list args;
    va_start(args, i_pszFormat);
    (void)pfnLog("ITSParser", i_s32Level, i_pszFile, i_s32Line, i_pszFormat, args);
    va_end(args);
}

const char* TSParserGetErrorInfo(UInt32 i_u32Code)
{
    // Rows are matched by code, not by position, so their order is free; a code without a row,
    // such as 25, gets the fallback text and never null.
    for (SInt32 i = 0; i < g_s32ErrorInfoCount; ++i) {
        if (g_aErrorInfo[i].u32Code == i_u32Code)
            return g_aErrorInfo[i].pszText;
    }
    return "";
}

const char* TSParserGetVersion()
{
    // Rebuilt on every call from the muxer's version and the parser's own.
    static char s_szVersion[64];
    // The caller gets a pointer to this one static buffer and must not free it; text beyond 63
    // characters is cut.
    snprintf(s_szVersion, sizeof(s_szVersion), "%s:%s", TSMuxGetVersion(), "1.B2_TS");
    return s_szVersion;
}

ITSParser* ITSParser::CreateTSParser()
{
    TSPARSER_LOG(TSPARSER_LOG_NOTICE, " Create TS Parser! VersionInfo:%s", TSParserGetVersion());
    return new CTSParser();
}

UInt32 ITSParser::DestroyTSParser(ITSParser** io_ppParser)
{
    TSPARSER_LOG(TSPARSER_LOG_NOTICE, " Destroy TS Parser!");
    if (io_ppParser != nullptr) {
        // Deleting null does nothing, so an already destroyed, nulled pointer may be passed again.
        delete *io_ppParser;
        *io_ppParser = nullptr;
    }
    return ETS_OK;
}
