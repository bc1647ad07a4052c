/*
 * Accepts an init datagram if its real and its stated length both equal kLength, then stores and
 * logs address and port.
 */
#include "veshcommon/veshinitmsg.h"

#include "baselib/logger.h"

SInt32 CVeshInitMsg::Decode(const UInt8* i_pData, UInt32 i_u32Len)
{
    if (i_pData == nullptr || i_u32Len != kLength || ReadU32(i_pData) != kLength)
        return -1;
    ReadHead(i_pData);
    IP = ReadU32(i_pData + 24);
    Port = ReadU16(i_pData + 28);
    LogHead();
    LOG_INFO("IP               = %u", IP);
    LOG_INFO("Port             = %u", Port);
    return 0;
}
