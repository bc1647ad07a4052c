// Fuzzes what the server does with a received datagram before it touches
// the settings file or the UART: the length and id checks, decoding, the
// hex content conversion; a decoded 0x3002 must encode back to the same
// bytes, and a feedback message must carry its data whole.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/logger.h"

#include "veshcommon/feedbackmsg.h"
#include "veshcommon/hextext.h"
#include "veshcommon/veshinitmsg.h"
#include "veshcommon/veshmsg.h"

// The log front end without log4cpp: every message is still formatted, so a
// text field that is not terminated shows up under the sanitizer.
void LogWriteV(int, const char*, unsigned, const char* i_pszFormat, va_list i_args)
{
    char acBuf[2048];
    std::vsnprintf(acBuf, sizeof(acBuf), i_pszFormat, i_args);
}

void LogWrite(int i_s32Priority, const char* i_pszFile, unsigned i_u32Line, const char* i_pszFormat, ...)
{
    va_list args;
    va_start(args, i_pszFormat);
    LogWriteV(i_s32Priority, i_pszFile, i_u32Line, i_pszFormat, args);
    va_end(args);
}

bool LogEnabled(int)
{
    return true;
}

namespace {
void Check(bool i_bOk, const char* i_pszWhat)
{
    if (!i_bOk) {
        std::fprintf(stderr, "check failed: %s\n", i_pszWhat);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    // What one receive can deliver.
    if (i_uSize > 1024)
        return 0;
    // An exact-size copy, so any read past the datagram is caught.
    std::vector<UInt8> vecData(i_pData, i_pData + i_uSize);
    UInt32 u32Len = static_cast<UInt32>(i_uSize);
    if (u32Len < 30 || CMsg::ReadU32(vecData.data()) != u32Len)
        return 0;
    UInt32 u32Id = CMsg::ReadU32(vecData.data() + 4);
    if (u32Id == VESH_CMD_INIT) {
        CVeshInitMsg objInit;
        Check((objInit.Decode(vecData.data(), u32Len) == 0) == (u32Len == 30), "0x3001 length rule");
    } else if (u32Id == VESH_CMD_VESH) {
        CVeshMsg objMsg;
        if (objMsg.Decode(vecData.data(), u32Len) != 0)
            return 0;
        Check(objMsg.GetEncodedLength() == u32Len, "0x3002 length");
        std::vector<UInt8> vecOut(objMsg.GetEncodedLength());
        objMsg.Encode(vecOut.data());
        // Header words that we always send differently are not compared.
        Check(std::memcmp(vecOut.data() + 24, vecData.data() + 24, u32Len - 24) == 0, "0x3002 round trip");
        std::string strBytes = HexTextToBytes(objMsg.Content);
        Check(strBytes.size() <= 512, "hex content size");
        T_UartCfg stCfg = objMsg.ToUartCfg();
        Check(stCfg.UartPort == objMsg.UartPort, "settings record");

        CFeedBackMsg objFeed(objMsg.UartPort, objMsg.HexMode, objMsg.Content);
        std::vector<UInt8> vecFeed(objFeed.GetEncodedLength());
        UInt32 u32FeedLen = objFeed.Encode(vecFeed.data());
        Check(u32FeedLen == 33 + objMsg.UartPort.size() + objMsg.Content.size(), "feedback length");
        Check(std::memcmp(vecFeed.data() + 33 + objMsg.UartPort.size(), objMsg.Content.data(), objMsg.Content.size()) ==
                  0,
              "feedback data");
        std::string strHex = ToHexText(reinterpret_cast<const UInt8*>(objMsg.Content.data()),
                                       static_cast<UInt32>(objMsg.Content.size()));
        Check(objMsg.Content.empty() ? strHex.empty() : strHex.size() == 3 * objMsg.Content.size() - 1,
              "hex text size");
    }
    return 0;
}
