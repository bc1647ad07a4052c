// The packet engine behind CTSParser: header, packet filter, adaptation field
// and dispatch of the payload to the PAT, CAT, PMT or PES parser by PID. It
// keeps what the tables taught it and joins a section or PES header that
// continues into the next packets of its PID.
#ifndef TSLIB_TSPACKET_H
#define TSLIB_TSPACKET_H

#include <memory>
#include <vector>

#include "tslib/itsparser.h"

#include "tsadaptationfield.h"
#include "tspacketheader.h"
#include "tspes.h"
#include "tspsicas.h"
#include "tspsipas.h"
#include "tspsipms.h"

// Bytes of one PID being joined across packets. A released record keeps its
// bytes until it is reused by a later packet, so the records of the packet
// that completed the join stay valid until the next call.
typedef struct {
    UInt16 u16PID;
    UInt16 u16Held;
    bool bInUse;
    UInt8 au8Data[ETS_JOIN_BUFFER_SIZE];
} T_TSPending;

// What the engine keeps of an elementary stream of a PMT.
typedef struct {
    UInt16 u16PID;
    UInt32 u32StreamKind;
    UInt16 u16PMTPID; // the PMT that announced it
} T_TSKnownStream;

enum { ETS_RESULT_AREA_SIZE = 9 };

class CTSPacket final : public CTSBase
{
public:
    CTSPacket();

    // i_pData is one 188-byte packet. The result's pData is the result area:
    // header record, adaptation record, payload record, as the data type bits
    // announce them; u32Size counts 4 per record.
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

    UInt32 ParsePayload(const CTSPacketHeader& i_objHeader, const UInt8* i_pPayload, UInt32 i_u32Length,
                        UInt32 i_u32FilterType, T_TSBaseResult* o_pResult);
    UInt32 CheckFilter(UInt16 i_u16PID, UInt32* o_pu32FilterType);
    bool IsPMTPid(UInt16 i_u16PID) const { return HasRole(i_u16PID, ROLE_PMT); }
    bool IsNetworkPid(UInt16 i_u16PID) const { return HasRole(i_u16PID, ROLE_NETWORK); }
    bool IsESPid(UInt16 i_u16PID) const { return HasRole(i_u16PID, ROLE_ES); }

    UInt32 SetFilter(const T_TSFilter* i_pFilter);                      // one entry (Init)
    UInt32 SetFilters(const T_TSFilter* i_pFilters, UInt32 i_u32Count); // array
    UInt16 LastPMTPid() const { return m_u16LastPMTPid; }
    UInt32 StreamKind(UInt16 i_u16PID) const { return i_u16PID <= ETS_NULL_PID ? m_au8PidKind[i_u16PID] : 0; }

    // Stream kind + 1 when a packet of this PID that continues a PES gives
    // nothing but its header record, its adaptation record and a bare PES
    // record (filter {ETS_FT_ALL, ETS_ANY_PID}, a plain elementary PID, no
    // bytes being joined); 0 when it needs Parse.
    UInt32 PlainPesKind(UInt16 i_u16PID) const
    {
        return m_bFilterAll && m_u32PendingInUse == 0 ? m_au8PlainPes[i_u16PID & ETS_NULL_PID] : 0;
    }

    // The adaptation field parser on its own, for a packet that
    // PlainPesKind lets bypass Parse: i_pField is byte 4 of the packet.
    UInt32 ParseAdaptation(const UInt8* i_pField, T_TSBaseResult* o_pResult)
    {
        return m_objAdaptation.Parse(i_pField, ETS_PACKET_SIZE - HEADER_SIZE, o_pResult);
    }

private:
    enum { HEADER_SIZE = 4 };
    // What the tables made of a PID (bits of m_au8PidRole).
    enum { ROLE_PMT = 1, ROLE_NETWORK = 2, ROLE_ES = 4, ROLE_ECM = 8 };

    bool HasRole(UInt16 i_u16PID, UInt8 i_u8Role) const
    {
        return i_u16PID <= ETS_NULL_PID && (m_au8PidRole[i_u16PID] & i_u8Role) != 0;
    }
    // Refills the PID tables from the programs, streams and CA PIDs.
    void IndexPids();
    void ReleasePending(T_TSPending* io_pPending);
    T_TSPending* FindPending(UInt16 i_u16PID);
    T_TSPending* NewPending(UInt16 i_u16PID);
    UInt32 RunParser(UInt16 i_u16PID, const UInt8* i_pData, UInt32 i_u32Length, bool i_bPesStart,
                     UInt32 i_u32FilterType, T_TSBaseResult* o_pResult);
    void Learn(UInt16 i_u16PID, T_TSBaseResult* io_pResult);
    UInt32 CheckArrayEntry(const T_TSFilter& i_tFilter) const;

    std::vector<T_TSFilter> m_vecFilters;
    std::vector<T_TSRawProgram> m_vecPrograms;
    std::vector<T_TSKnownStream> m_vecStreams;
    // CA_PID of each PMT that carried a CA descriptor: its packets are ECM.
    std::vector<std::pair<UInt16, UInt16>> m_vecCAPids;
    // What a PMT's streams and CA PIDs are built in before they are swapped
    // in; contents meaningless.
    std::vector<T_TSKnownStream> m_vecStreamsSpare;
    std::vector<std::pair<UInt16, UInt16>> m_vecCAPidsSpare;
    CTSPacketHeader m_objHeader;
    CTSAdaptationField m_objAdaptation;
    CTSPSICAS m_objCAT;
    CTSPSIPAS m_objPAT;
    CTSPSIPMS m_objPMT;
    CTSPES m_objPES;
    std::vector<std::unique_ptr<T_TSPending>> m_vecPending;
    void* m_apResult[ETS_RESULT_AREA_SIZE];
    UInt16 m_u16LastPMTPid = 0;
    UInt32 m_u32PendingInUse = 0;
    bool m_bFilterAll = true; // the filter list is exactly {ETS_FT_ALL, ETS_ANY_PID}
    // Indexed by the 13-bit PID, so no packet searches the tables.
    UInt8 m_au8PidRole[ETS_NULL_PID + 1];
    UInt8 m_au8PidKind[ETS_NULL_PID + 1];  // stream kind of the first stream entry of the PID
    UInt8 m_au8PlainPes[ETS_NULL_PID + 1]; // see PlainPesKind
};

#endif
