/*
 * Converts the UART command between its datagram form and the fields of CVeshMsg. The layout is a
 * fixed part with numbers at fixed offsets, followed by two length-prefixed strings, content and
 * then port path. Decode and Encode must agree on each offset, so a change to one needs the same
 * change in the other. ToUartCfg hands on the line settings without the content.
 */
#include "veshcommon/veshmsg.h"

#include <cstring>

#include "baselib/logger.h"

namespace {
// Time the tool asks the server to wait before each UART read.
const UInt32 kToolReadWaitMs = 100;
} // namespace

CVeshMsg::CVeshMsg()
    : Baudrate(0), DataBit(0), StopBit(0), HexMode(0), NeedReturn(0), NeedEnter(0), DtrDsr(0), RtsCts(0), Time(0),
      CRMode(0)
{
}

// Builds a message for sending: the two flow-control fields stay 0 and Time gets the fixed wait.
CVeshMsg::CVeshMsg(UInt32 i_u32Baudrate, UInt32 i_u32DataBit, UInt32 i_u32StopBit, UInt32 i_u32HexMode,
                   UInt32 i_u32NeedReturn, UInt32 i_u32NeedEnter, char i_cCRMode, const std::string& i_strContent,
                   const std::string& i_strUartPort)
    : Baudrate(i_u32Baudrate), DataBit(i_u32DataBit), StopBit(i_u32StopBit), HexMode(i_u32HexMode),
      NeedReturn(i_u32NeedReturn), NeedEnter(i_u32NeedEnter), DtrDsr(0), RtsCts(0), Time(kToolReadWaitMs),
      CRMode(i_cCRMode), Content(i_strContent), UartPort(i_strUartPort)
{
}

// All checks come before the first member is written, so a refused datagram leaves the message as
// it was.
SInt32 CVeshMsg::Decode(const UInt8* i_pData, UInt32 i_u32Len)
{
    if (i_pData == nullptr || i_u32Len < kFixedLength || ReadU32(i_pData) != i_u32Len)
        return -1;
    // 64-bit sums: no length field can wrap around.
    UInt64 u64ContentField = ReadU32(i_pData + kContentLenOffset);
    // A length field counts its own 4 bytes: the content "ls" has the value 6, and the path's
    // length field starts 6 bytes after kContentLenOffset. The extra 4 in the sum makes sure that
    // this next field can be read.
    if (u64ContentField < 4 || kContentLenOffset + u64ContentField + 4 > i_u32Len)
        return -1;
    UInt64 u64PathLenOffset = kContentLenOffset + u64ContentField;
    UInt64 u64PathField = ReadU32(i_pData + u64PathLenOffset);
    // The path must end exactly at the datagram's end; trailing bytes are refused.
    if (u64PathField < 4 || u64PathLenOffset + u64PathField != i_u32Len)
        return -1;
    const char* pContent = reinterpret_cast<const char*>(i_pData + kContentLenOffset + 4);
    const char* pPath = reinterpret_cast<const char*>(i_pData + u64PathLenOffset + 4);
    size_t uPathLen = static_cast<size_t>(u64PathField - 4);
    // The path is later passed on as a C string, where a zero byte would cut it short and name
    // another file.
    if (std::memchr(pPath, 0, uPathLen) != nullptr)
        return -1;

    ReadHead(i_pData);
    Baudrate = ReadU32(i_pData + 24);
    DataBit = ReadU32(i_pData + 28);
    StopBit = ReadU32(i_pData + 32);
    HexMode = ReadU32(i_pData + 36);
    NeedReturn = ReadU32(i_pData + 40);
    NeedEnter = ReadU32(i_pData + 44);
    DtrDsr = ReadU32(i_pData + 48);
    RtsCts = ReadU32(i_pData + 52);
    Time = ReadU32(i_pData + 56);
    CRMode = static_cast<char>(i_pData[60]);
    // Assigned by length, so zero bytes in the content are kept, though the log line below stops
    // at the first one.
    Content.assign(pContent, static_cast<size_t>(u64ContentField - 4));
    UartPort.assign(pPath, uPathLen);

    LogHead();
    LOG_INFO("Baudrate         = %u", Baudrate);
    LOG_INFO("DataBit          = %u", DataBit);
    LOG_INFO("StopBit          = %u", StopBit);
    LOG_INFO("HexMode          = %u", HexMode);
    LOG_INFO("NeedReturn       = %u", NeedReturn);
    LOG_INFO("NeedEnter        = %u", NeedEnter);
    LOG_INFO("DtrDsr           = %u", DtrDsr);
    LOG_INFO("RtsCts           = %u", RtsCts);
    LOG_INFO("Time             = %u", Time);
    LOG_INFO("CRMode           = %c", CRMode);
    LOG_INFO("Content          = %s", Content.c_str());
    LOG_INFO("UartPort         = %s", UartPort.c_str());
    return 0;
}

// The strings' length prefixes are part of kFixedLength, so 2 bytes of content and a path of 10
// add just 12.
UInt32 CVeshMsg::GetEncodedLength() const
{
    return static_cast<UInt32>(kFixedLength + Content.size() + UartPort.size());
}

// The caller provides at least GetEncodedLength() bytes; nothing here checks the buffer's size.
UInt32 CVeshMsg::Encode(UInt8* o_pBuffer)
{
    UInt32 u32Len = GetEncodedLength();
    StartDatagram(o_pBuffer, VESH_CMD_VESH, u32Len);
    WriteU32(o_pBuffer + 24, Baudrate);
    WriteU32(o_pBuffer + 28, DataBit);
    WriteU32(o_pBuffer + 32, StopBit);
    WriteU32(o_pBuffer + 36, HexMode);
    WriteU32(o_pBuffer + 40, NeedReturn);
    WriteU32(o_pBuffer + 44, NeedEnter);
    WriteU32(o_pBuffer + 48, DtrDsr);
    WriteU32(o_pBuffer + 52, RtsCts);
    WriteU32(o_pBuffer + 56, Time);
    o_pBuffer[60] = static_cast<UInt8>(CRMode);
    // The inner call runs first and returns the place where the path's field is written, right
    // behind the content.
    WriteField(WriteField(o_pBuffer + kContentLenOffset, Content), UartPort);
    return u32Len;
}

T_UartCfg CVeshMsg::ToUartCfg() const
{
    T_UartCfg stCfg;
    stCfg.Baudrate = Baudrate;
    stCfg.DataBit = DataBit;
    stCfg.StopBit = StopBit;
    stCfg.HexMode = HexMode;
    stCfg.NeedReturn = NeedReturn;
    stCfg.NeedEnter = NeedEnter;
    stCfg.DtrDsr = DtrDsr;
    stCfg.RtsCts = RtsCts;
    stCfg.Time = Time;
    stCfg.CRMode = CRMode;
    stCfg.UartPort = UartPort;
    return stCfg;
}
