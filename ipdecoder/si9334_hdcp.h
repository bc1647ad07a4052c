// HDCP on the SI9334's output: the transmitter's capability and key
// selection vector, starting and stopping protection, and the poll's
// supervision of the link and security events.
#ifndef IPDECODER_SI9334_HDCP_H
#define IPDECODER_SI9334_HDCP_H

#include "baselib/ostypes.h"

void SI9334_HdcpInit(void);
void SI9334_HdcpOn(void);
void SI9334_HdcpOff(void);
// i_u8Status: the interrupt status of the poll (bit 5 security change, bit
// 7 link status change).
void SI9334_HdcpService(UInt8 i_u8Status);

#endif
