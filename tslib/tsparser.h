// The transport stream parser: turns the engine's raw records into the
// public records of itsparser.h and keeps the last PAT and one PMT record per
// PMT PID of that PAT.
#ifndef TSLIB_TSPARSER_H
#define TSLIB_TSPARSER_H

#include <map>
#include <memory>
#include <vector>

#include "tslib/itsparser.h"

#include "tspacket.h"

class CTSParser : public ITSParser
{
public:
    CTSParser();
    ~CTSParser() override;

    UInt32 Init(const T_TSFilter* i_pFilter) override;
    UInt32 SetFilter(const T_TSFilter* i_pFilters, UInt32 i_u32Count) override;
    UInt32 ParseTSPacket(const UInt8* i_pPacket, UInt32 i_u32Length, T_TSParseResult* o_pResult) override;
    UInt32 GetPAT(T_TSPATInfo* o_pPAT) override;
    UInt32 GetPMT(UInt16* o_pu16Count, T_TSPMTInfo*** o_pppPMT) override;
    UInt32 PlainPesKind(UInt16 i_u16PID) override { return m_objPacket.PlainPesKind(i_u16PID); }

    // Each getter sets the filter list it needs (and leaves it so), parses
    // the packet and hands out the engine's raw record.
    UInt32 GetHeaderRecord(const UInt8* i_pPacket, UInt32 i_u32Length, const T_TSRawHeader** o_ppRecord);
    UInt32 GetPATRecord(const UInt8* i_pPacket, UInt32 i_u32Length, const T_TSRawPAT** o_ppRecord);
    UInt32 GetPMTRecord(UInt16 i_u16PID, const UInt8* i_pPacket, UInt32 i_u32Length, const T_TSRawPMT** o_ppRecord);
    UInt32 GetPesPayloadRecord(UInt16 i_u16PID, const UInt8* i_pPacket, UInt32 i_u32Length,
                               const T_TSRawPES** o_ppRecord);
    UInt32 GetPesHeaderRecord(UInt16 i_u16PID, const UInt8* i_pPacket, UInt32 i_u32Length,
                              const T_TSRawPES** o_ppRecord);

private:
    // A public PMT record with the arrays its pointers refer to.
    struct T_PMTHolder {
        T_TSPMTInfo tInfo;
        std::vector<T_TSDescriptor> vecProgramDescriptors;
        std::vector<T_TSESEntry> vecStreams;
        std::vector<std::vector<T_TSDescriptor>> vecStreamDescriptors;
    };

    // Sets the filter list to {type, value}, parses, and hands out the raw
    // record when the packet reported i_u32DataType.
    template <typename T>
    UInt32 GetRecord(UInt32 i_u32FilterType, UInt16 i_u16Value, const UInt8* i_pPacket, UInt32 i_u32Length,
                     UInt32 i_u32DataType, const T** o_ppRecord, bool i_bFilterMustPass)
    {
        if (o_ppRecord == nullptr)
            return ETS_ERR_INVALID_PARAM;
        *o_ppRecord = nullptr;
        T_TSFilter tFilter = {i_u32FilterType, i_u16Value};
        UInt32 u32Result = m_objPacket.SetFilters(&tFilter, 1);
        if (u32Result != ETS_OK && i_bFilterMustPass)
            return u32Result;
        T_TSBaseResult tEngine = {};
        u32Result = m_objPacket.Parse(i_pPacket, i_u32Length, &tEngine);
        if (u32Result != ETS_OK)
            return u32Result;
        if (!(tEngine.u32DataType & i_u32DataType))
            return ETS_ERR_NOT_REQUIRED;
        *o_ppRecord = static_cast<const T*>(static_cast<void**>(tEngine.pData)[0]);
        return ETS_OK;
    }
    // A packet with an adaptation field that continues a PES of a plain
    // elementary PID (see CTSPacket::PlainPesKind): false when the field is
    // one the engine refuses, so that the engine gives its answer.
    bool ParseContinuation(const UInt8* i_pPacket, UInt16 i_u16Word12, UInt32 i_u32StreamKind,
                           T_TSParseResult* o_pResult);
    // Fills the adaptation record straight from a field with nothing but PCR
    // and private data; false, with the record untouched, for any other.
    bool ShortAdaptation(const UInt8* i_pField);
    void ConvertHeader(const UInt8* i_pPacket, UInt16 i_u16Word12, UInt8 i_u8Byte3);
    void ConvertAdaptation(const T_TSRawAdaptation& i_tRaw);
    void ConvertPAT(const T_TSRawPAT& i_tRaw);
    UInt32 ConvertPMT(const T_TSRawPMT& i_tRaw, UInt16 i_u16PID);
    void ConvertCAT(const T_TSRawCAT& i_tRaw);
    void ConvertPES(const T_TSRawPES& i_tRaw);
    // The PES record of a packet without PES start.
    void BarePES(UInt32 i_u32StreamKind, const UInt8* i_pPayload, UInt32 i_u32PayloadLen);
    void ConvertPayload(const T_TSRawPES& i_tRaw);
    bool IsAnnouncedPMT(UInt16 i_u16PID) const;

    CTSPacket m_objPacket;
    bool m_bPATSeen = false;
    bool m_bPMTSeen = false;
    void* m_apResult[3];
    T_TSHeaderInfo m_tHeader = {};
    T_TSAdaptationInfo m_tAdaptation = {};
    T_TSPATInfo m_tPAT = {};
    std::vector<T_TSProgramEntry> m_vecPrograms;
    std::map<UInt16, std::unique_ptr<T_PMTHolder>> m_mapPMT;
    std::vector<T_TSPMTInfo*> m_vecPMTList;
    T_TSCATInfo m_tCAT = {};
    std::vector<T_TSCAEntry> m_vecCA;
    T_TSPESInfo m_tPES = {};
    T_TSPayloadData m_tPayload = {};
    // m_tPES holds nothing but kind, payload pointer and length (see ConvertPES).
    bool m_bPESBare = true;
    // Leading bytes of m_tAdaptation.au8TransportPrivateData that may be non-zero.
    UInt32 m_u32PrivateHeld = 0;
    // m_tAdaptation's OPCR, splice and extension fields are all 0.
    bool m_bAdaptationShort = true;
    // PID word and flags of the packet m_tHeader was last filled from (bit 24 set once filled).
    UInt32 m_u32HeaderKey = 0;
};

#endif
