/*
 * Serves a display's EDID over I2C from the sink record in the board file. The bus asks Answers
 * whether the device is there, Write sets the byte pointer, and Read fetches the record afresh and
 * advances the pointer. Plug, Unplug and State work on the same record without needing a model
 * object.
 */
#include "ddcedidmodel.h"

#include "boardfile.h"
#include "i2cbus.h"

CDdcEdidModel& CDdcEdidModel::Vga()
{
    // The bus is made first, so it outlives the model at exit.
    static CDdcEdidModel s_objVga(CBoardFile::Instance(), CI2cBus::Instance(1), VGA_SINK, "ipdecoder");
    return s_objVga;
}

CDdcEdidModel::CDdcEdidModel(CBoardFile& io_objBoard, CI2cBus& io_objBus, const char* i_pszSink, const char* i_pszKind,
                             std::function<bool()> i_fnGate)
    : m_objBoard(io_objBoard), m_objBus(io_objBus), m_strSink(i_pszSink), m_strKind(i_pszKind),
      m_fnGate(std::move(i_fnGate))
{
    // The callback captures this, which is why the destructor has to detach from the bus.
    m_objBus.Attach(ADDR, this, [this] { return Answers(); });
}

CDdcEdidModel::~CDdcEdidModel()
{
    m_objBus.Detach(this);
}

bool CDdcEdidModel::Answers()
{
    // An empty gate counts as open; the kind is compared on each call because it can change while
    // programs run.
    if (m_objBoard.Kind() != m_strKind || (m_fnGate && !m_fnGate()))
        return false;
    bool bPlugged = false;
    CHdmiSink::Changes(m_objBoard, &bPlugged, m_strSink.c_str());
    return bPlugged;
}

bool CDdcEdidModel::Write(const UInt8* i_pData, UInt32 i_u32Len)
{
    if (i_u32Len > 0)
        m_u32Pointer = i_pData[0];
    return true;
}

bool CDdcEdidModel::Read(UInt8* o_pData, UInt32 i_u32Len)
{
    CHdmiSink::T_State stState = CHdmiSink::Read(m_objBoard, m_strSink.c_str());
    // Unplugged between the address phase and the data: the lines float high.
    if (stState.vecEdid.empty()) {
        // The byte pointer stays where it was.
        for (UInt32 i = 0; i < i_u32Len; ++i)
            o_pData[i] = 0xFF;
        return true;
    }
    UInt32 u32Size = UInt32(stState.vecEdid.size());
    for (UInt32 i = 0; i < i_u32Len; ++i) {
        // Wrapping before each access also covers a pointer set past the end or a display swapped
        // for one with a shorter EDID: pointer 200 in a 128-byte EDID reads byte 72.
        m_u32Pointer %= u32Size;
        o_pData[i] = stState.vecEdid[m_u32Pointer++];
    }
    return true;
}

bool CDdcEdidModel::Plug(CBoardFile& io_objBoard, const char* i_pszSink, const std::vector<UInt8>& i_vecEdid,
                         const std::string& i_strSource)
{
    if (i_vecEdid.size() != 128 && i_vecEdid.size() != 256)
        return false;
    return CHdmiSink::Plug(io_objBoard, i_vecEdid, i_strSource, i_pszSink);
}

bool CDdcEdidModel::Unplug(CBoardFile& io_objBoard, const char* i_pszSink)
{
    return CHdmiSink::Unplug(io_objBoard, i_pszSink);
}

CHdmiSink::T_State CDdcEdidModel::State(CBoardFile& io_objBoard, const char* i_pszSink)
{
    return CHdmiSink::Read(io_objBoard, i_pszSink);
}
