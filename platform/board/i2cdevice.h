// A chip on a simulated I2C bus, as seen by the bus master: each message of
// an I2C_RDWR transfer addressed to it arrives as one Write or Read (after
// its START and address byte); Stop ends the transfer. Chip models derive
// from this, or from CI2cRegisterFile for the common register-map chips.
#ifndef PLATFORM_BOARD_I2CDEVICE_H
#define PLATFORM_BOARD_I2CDEVICE_H

#include "platformtypes.h"

class CI2cDevice
{
public:
    virtual ~CI2cDevice() = default;
    // The bytes of a write message. false: the chip NAKs a data byte and the
    // transfer ends with EREMOTEIO.
    virtual bool Write(const UInt8* i_pData, UInt32 i_u32Len) = 0;
    // Fills a read message. false: the transfer ends with EREMOTEIO.
    virtual bool Read(UInt8* o_pData, UInt32 i_u32Len) = 0;
    // End of the transfer (STOP), also after a failed one.
    virtual void Stop() {}
};

#endif
