// Register access to the chips behind the encoder-recorder's I2C switching:
// two PCA9547 eight-channel multiplexers at 8-bit addresses 0xE0 and 0xE8,
// and two further branches, 9 and 10, switched by SoC GPIO lines.
//
// Records are byte arrays with the device in 8-bit write form:
//   two bytes   {device, value}          the multiplexers' control register;
//   three bytes {device, register, data} a chip's register.
// PCA9547 control byte: bit 3 enables, bits 2..0 choose the channel
// (8 = channel 0, 9 = channel 1, ...); 0 disconnects every channel.
//
// Every access through a multiplexer or branch selects it and does the
// register transfer under one System V semaphore (key 0x12345678, shared by
// every process on the board), so no thread or process switches the bus
// away in between. Transfers are retried: six attempts per register
// transfer, and five failures in all for one multiplexer selection.
//
// All functions return a negative value on failure and write their
// diagnostics to standard error (ReadByte3 also to standard output), not
// to the log.
#ifndef MPP_PCA9547_H
#define MPP_PCA9547_H

#include "baselib/ostypes.h"

// Single transfers, no lock, no retry; the ioctl's result.
SInt32 WriteByteShort(SInt32 fd, const UInt8* i_pInfo);
SInt32 ReadByteShort(SInt32 fd, UInt8* io_pI2cInfo);
SInt32 WriteByteLong(SInt32 fd, const UInt8* i_pInfo);
SInt32 ReadByteLong(SInt32 fd, UInt8* io_pI2cInfo);

// Puts i_u8Control into the multiplexer at i_u8Address (0xE0 or 0xE8)
// unless it holds it already; with i_bOthersOff also disconnects the other
// multiplexer. The last transfer's result, or -1 for another address.
SInt32 Pca9547ChannelSelect(SInt32 fd, UInt8 i_u8Address, UInt8 i_u8Control, Bool i_bOthersOff);
// Connects branch 9 or 10 (any other number disconnects both). Returns 0.
SInt32 GpioChannelSelect(UInt8 i_u8Branch);

// The bus semaphore: opened once per process; P takes it, V gives it back.
SInt32 OpenSemaphore();
SInt32 SemaphoreP();
SInt32 SemaphoreV();
SInt32 SetSemValue();
SInt32 DelSemValue();

// Register read (into io_pI2cInfo[2]) or write through the multiplexer
// i_u8Mux with control byte i_u8Control.
SInt32 ReadByte2(SInt32 fd, UInt8 i_u8Mux, UInt8 i_u8Control, UInt8* io_pI2cInfo, Bool i_bOthersOff);
SInt32 WriteByte2(SInt32 fd, UInt8 i_u8Mux, UInt8 i_u8Control, const UInt8* i_pI2cInfo, Bool i_bOthersOff);
// The same through GPIO branch 9 or 10.
SInt32 ReadByte3(SInt32 fd, UInt8 i_u8Branch, UInt8* io_pI2cInfo);
SInt32 WriteByte3(SInt32 fd, UInt8 i_u8Branch, const UInt8* i_pI2cInfo);

#endif
