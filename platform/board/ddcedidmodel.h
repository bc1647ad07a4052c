// A display's EDID memory as the board reaches it over DDC: a 24C0x-type
// memory at 7-bit 0x50 that answers only while the display is plugged in
// (unplugged, nobody acknowledges the address and the transfer fails with
// ENXIO). A write message's first byte sets the byte pointer (further bytes
// are ignored: the memory is write-protected); reads return the EDID from
// the pointer on, which advances and wraps at the EDID's end (128 or 256
// bytes).
//
// Which display, its EDID bytes, the plugged flag and a count of plug
// changes live in the board file (CHdmiSink's record under the sink's
// name), so simctl ("simctl vga plug EDIDFILE | unplug | show"), the
// programs and the tests share them. Every DDC EDID the stand-in serves is
// one of these; the board has:
//
//   vga    bus 1 ("/dev/i2c-1"), the IP decoder's VGA monitor (kind "ipdecoder")
//   hdmi1  bus 0, the sink of the IP decoder's SI9334, reachable only while
//          the transmitter grants the DDC bus (see CSi9334Model)
#ifndef PLATFORM_BOARD_DDCEDIDMODEL_H
#define PLATFORM_BOARD_DDCEDIDMODEL_H

#include <functional>
#include <string>
#include <vector>

#include "hdmisink.h"
#include "i2cdevice.h"

class CBoardFile;
class CI2cBus;

class CDdcEdidModel : public CI2cDevice
{
public:
    enum : UInt8 { ADDR = 0x50 };
    static constexpr const char* VGA_SINK = "vga";

    // The IP decoder's VGA monitor, attached to bus 1 the first time it is
    // asked for (the device registry does that when it is set up).
    static CDdcEdidModel& Vga();

    // The display i_pszSink's EDID memory at ADDR on io_objBus, present on
    // boards of kind i_pszKind only, and only while i_fnGate (when given)
    // holds: a transmitter between the bus and the display.
    CDdcEdidModel(CBoardFile& io_objBoard, CI2cBus& io_objBus, const char* i_pszSink, const char* i_pszKind,
                  std::function<bool()> i_fnGate = {});
    ~CDdcEdidModel() override;
    CDdcEdidModel(const CDdcEdidModel&) = delete;
    CDdcEdidModel& operator=(const CDdcEdidModel&) = delete;

    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override;
    bool Read(UInt8* o_pData, UInt32 i_u32Len) override;

    // The board's side (simctl, tests). Plug refuses an EDID that is not
    // 128 or 256 bytes long; plugging while plugged swaps the display.
    static bool Plug(CBoardFile& io_objBoard, const char* i_pszSink, const std::vector<UInt8>& i_vecEdid,
                     const std::string& i_strSource);
    static bool Unplug(CBoardFile& io_objBoard, const char* i_pszSink);
    static CHdmiSink::T_State State(CBoardFile& io_objBoard, const char* i_pszSink);

private:
    bool Answers();

    CBoardFile& m_objBoard;
    CI2cBus& m_objBus;
    std::string m_strSink;
    std::string m_strKind;
    std::function<bool()> m_fnGate;
    UInt32 m_u32Pointer = 0;
};

#endif
