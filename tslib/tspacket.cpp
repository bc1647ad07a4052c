/*
 * Takes one 188-byte packet, decides from its PID and the filter list how far to parse it, and
 * collects pointers to the resulting records in m_apResult. Parse reads the header, asks
 * CheckFilter, reads the adaptation field and leaves the rest to ParsePayload, which joins units
 * split over packets and picks a parser through RunParser. Learn stores what a PAT or PMT
 * announced, and IndexPids turns that into the per-PID tables by which later packets are
 * dispatched. A stream is therefore recognised only in order: PAT, then PMT, then PES. The result
 * array and join buffers are reused, so a result holds only until the next call.
 */
#include "tspacket.h"

#include <cstring>

namespace {
enum {
    PAT_PID = 0,
    CAT_PID = 1,
    TSDT_PID = 2, // transport stream description: not parsed
    FIRST_FREE_PID = 16,
    LAST_FREE_PID = 8190,
    PTR_UNIT = 4 // the result area counts 4 bytes per record
};

bool IsPidValue(UInt16 i_u16Value)
{
    return i_u16Value <= ETS_NULL_PID || i_u16Value == ETS_ANY_PID;
}
} // namespace

// The single wildcard entry matches the initial true of m_bFilterAll. The PID tables have no
// initialiser, so IndexPids must clear them before the first lookup.
CTSPacket::CTSPacket() : m_vecFilters{{ETS_FT_ALL, ETS_ANY_PID}}, m_apResult{}
{
    IndexPids();
}

// Rebuilds all three tables from scratch, so it has to run after each change to the programs,
// streams or CA PIDs. Roles are ORed together: one PID can hold several.
void CTSPacket::IndexPids()
{
    memset(m_au8PidRole, 0, sizeof(m_au8PidRole));
    memset(m_au8PidKind, 0, sizeof(m_au8PidKind));
    memset(m_au8PlainPes, 0, sizeof(m_au8PlainPes));
    for (const T_TSRawProgram& tProgram : m_vecPrograms)
        m_au8PidRole[tProgram.u16PIDWord & 0x1FFF] |= tProgram.u16ProgramNumber != 0 ? ROLE_PMT : ROLE_NETWORK;
    for (const T_TSKnownStream& tStream : m_vecStreams) {
        UInt8& u8Role = m_au8PidRole[tStream.u16PID & 0x1FFF];
        // The ES bit doubles as "kind already stored", so a second entry for the same PID leaves
        // the first kind in place.
        if (!(u8Role & ROLE_ES))
            m_au8PidKind[tStream.u16PID & 0x1FFF] = static_cast<UInt8>(tStream.u32StreamKind);
        u8Role |= ROLE_ES;
    }
    for (const auto& tCA : m_vecCAPids)
        m_au8PidRole[tCA.second & 0x1FFF] |= ROLE_ECM;
    // PIDs 0 to 2 and the null PID have their own handling whatever a table says.
    for (const T_TSKnownStream& tStream : m_vecStreams) {
        const UInt16 u16PID = tStream.u16PID & 0x1FFF;
        // Compared for equality, not tested as a bit: a PID that is also a PMT, network or ECM PID
        // must go through Parse.
        if (u16PID > TSDT_PID && u16PID < ETS_NULL_PID && m_au8PidRole[u16PID] == ROLE_ES)
            m_au8PlainPes[u16PID] = static_cast<UInt8>(m_au8PidKind[u16PID] + 1);
    }
}

void CTSPacket::ReleasePending(T_TSPending* io_pPending)
{
    // The test makes a second release harmless; without it m_u32PendingInUse would drop too far
    // and PlainPesKind would misjudge whether a join is open.
    if (io_pPending->bInUse) {
        io_pPending->bInUse = false;
        --m_u32PendingInUse;
    }
}

// Checks everything before changing anything, so a refused filter leaves the old one in force. An
// accepted one drops all unfinished joins.
UInt32 CTSPacket::SetFilter(const T_TSFilter* i_pFilter)
{
    if (i_pFilter == nullptr || i_pFilter->u32FilterType > ETS_FT_PES_PAYLOAD || !IsPidValue(i_pFilter->u16Value))
        return ETS_ERR_INVALID_PARAM;
    UInt16 u16Value = i_pFilter->u16Value;
    switch (i_pFilter->u32FilterType) {
    case ETS_FT_PAT:
        if (u16Value != PAT_PID && u16Value != ETS_ANY_PID)
            return ETS_ERR_INVALID_CONFIG;
        break;
    case ETS_FT_PMT:
    case ETS_FT_PES:
    case ETS_FT_PES_PAYLOAD:
        if (u16Value < 2)
            return ETS_ERR_INVALID_CONFIG;
        break;
    case ETS_FT_CAT:
        if (u16Value != CAT_PID && u16Value != ETS_ANY_PID)
            return ETS_ERR_INVALID_CONFIG;
        break;
    case ETS_FT_RESERVED: return ETS_ERR_NOT_IMPLEMENTED;
    default: break;
    }
    m_vecFilters.assign(1, *i_pFilter);
    m_bFilterAll = i_pFilter->u32FilterType == ETS_FT_ALL && i_pFilter->u16Value == ETS_ANY_PID;
    for (auto& pPending : m_vecPending)
        ReleasePending(pPending.get());
    if (i_pFilter->u32FilterType == ETS_FT_PAT) {
        // A PAT filter starts learning from nothing. The PMT filter below keeps the programs,
        // because RunParser recognises a PMT PID only through them.
        m_vecPrograms.clear();
        m_vecStreams.clear();
        m_vecCAPids.clear();
        IndexPids();
    } else if (i_pFilter->u32FilterType == ETS_FT_PMT) {
        m_vecStreams.clear();
        m_vecCAPids.clear();
        IndexPids();
    }
    return ETS_OK;
}

// Judges an entry by the tables learnt so far, unlike SetFilter: a PMT entry needs a parsed PAT,
// and a PES entry needs the PMT that lists its PID.
UInt32 CTSPacket::CheckArrayEntry(const T_TSFilter& i_tFilter) const
{
    UInt16 u16Value = i_tFilter.u16Value;
    bool bFreePid = u16Value >= FIRST_FREE_PID && u16Value <= LAST_FREE_PID;
    switch (i_tFilter.u32FilterType) {
    case ETS_FT_ALL:
        // PIDs 0 to 15, the null PID and the wildcard are not free PIDs and pass without being
        // known.
        if (bFreePid && !IsPMTPid(u16Value) && !IsNetworkPid(u16Value) && !IsESPid(u16Value))
            return ETS_ERR_INVALID_CONFIG;
        return ETS_OK;
    case ETS_FT_HEADER:
    case ETS_FT_ADAPTATION: return ETS_OK;
    case ETS_FT_PSI:
        if (u16Value >= 3 && !IsPMTPid(u16Value) && !IsNetworkPid(u16Value))
            return ETS_ERR_INVALID_CONFIG;
        return ETS_OK;
    case ETS_FT_PAT: return u16Value == PAT_PID ? ETS_OK : ETS_ERR_INVALID_CONFIG;
    case ETS_FT_PMT: return IsPMTPid(u16Value) ? ETS_OK : ETS_ERR_INVALID_CONFIG;
    case ETS_FT_CAT: return u16Value == CAT_PID ? ETS_OK : ETS_ERR_INVALID_CONFIG;
    case ETS_FT_PES:
    case ETS_FT_PES_PAYLOAD: return bFreePid && IsESPid(u16Value) ? ETS_OK : ETS_ERR_INVALID_CONFIG;
    case ETS_FT_RESERVED: return ETS_ERR_NOT_IMPLEMENTED;
    default: return ETS_ERR_FAILED;
    }
}

// All or nothing: the whole array is checked before the old list is replaced. Learnt tables and
// open joins are kept.
UInt32 CTSPacket::SetFilters(const T_TSFilter* i_pFilters, UInt32 i_u32Count)
{
    if (i_pFilters == nullptr || i_u32Count == 0)
        return ETS_ERR_INVALID_PARAM;
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        UInt32 u32Result = CheckArrayEntry(i_pFilters[i]);
        if (u32Result != ETS_OK)
            return u32Result;
    }
    m_vecFilters.assign(i_pFilters, i_pFilters + i_u32Count);
    m_bFilterAll =
        i_u32Count == 1 && i_pFilters[0].u32FilterType == ETS_FT_ALL && i_pFilters[0].u16Value == ETS_ANY_PID;
    return ETS_OK;
}

// Null, ECM and network packets are refused before the list is searched, so even an entry naming
// their PID cannot let them in. An exact PID beats the wildcard wherever it stands: with
// {ETS_FT_ALL, ETS_ANY_PID} and {ETS_FT_PES, 256}, PID 256 gets ETS_FT_PES and another admitted
// PID gets ETS_FT_ALL.
UInt32 CTSPacket::CheckFilter(UInt16 i_u16PID, UInt32* o_pu32FilterType)
{
    if (i_u16PID == ETS_NULL_PID)
        return ETS_ERR_NULL_PACKET;
    // PIDs 0 and 1 are the PAT and the CAT whatever a table claims.
    if (i_u16PID > CAT_PID) {
        if (HasRole(i_u16PID, ROLE_ECM))
            return ETS_ERR_ECM_PACKET;
        if (IsNetworkPid(i_u16PID))
            return ETS_ERR_NIT_PACKET;
    }
    const T_TSFilter* pAny = nullptr;
    for (const T_TSFilter& tFilter : m_vecFilters) {
        if (tFilter.u16Value == i_u16PID) {
            *o_pu32FilterType = tFilter.u32FilterType;
            return ETS_OK;
        }
        // Only remembered, since an exact match may still follow; the first wildcard wins.
        if (pAny == nullptr && tFilter.u16Value == ETS_ANY_PID)
            pAny = &tFilter;
    }
    if (pAny == nullptr)
        return ETS_ERR_NOT_FILTERED;
    *o_pu32FilterType = pAny->u32FilterType;
    return ETS_OK;
}

T_TSPending* CTSPacket::FindPending(UInt16 i_u16PID)
{
    for (auto& pPending : m_vecPending) {
        if (pPending->bInUse && pPending->u16PID == i_u16PID)
            return pPending.get();
    }
    return nullptr;
}

// Reuses a released record before adding one, so the pool grows only to the largest number of
// joins open at once. The records are held by pointer and keep their addresses when the vector
// grows.
T_TSPending* CTSPacket::NewPending(UInt16 i_u16PID)
{
    T_TSPending* pFree = nullptr;
    for (auto& pPending : m_vecPending) {
        if (!pPending->bInUse) {
            pFree = pPending.get();
            break;
        }
    }
    if (pFree == nullptr) {
        m_vecPending.push_back(std::make_unique<T_TSPending>());
        pFree = m_vecPending.back().get();
    }
    pFree->u16PID = i_u16PID;
    pFree->u16Held = 0;
    pFree->bInUse = true;
    ++m_u32PendingInUse;
    return pFree;
}

// The fixed PIDs come first, so no table can redirect them. For an unknown PID the error names the
// table still lacking, the PAT before the PMT.
UInt32 CTSPacket::RunParser(UInt16 i_u16PID, const UInt8* i_pData, UInt32 i_u32Length, bool i_bPesStart,
                            UInt32 i_u32FilterType, T_TSBaseResult* o_pResult)
{
    if (i_u16PID == PAT_PID)
        return m_objPAT.Parse(i_pData, i_u32Length, o_pResult);
    if (i_u16PID == CAT_PID)
        return m_objCAT.Parse(i_pData, i_u32Length, o_pResult);
    if (i_u16PID == TSDT_PID)
        return ETS_ERR_NOT_IMPLEMENTED;
    if (IsPMTPid(i_u16PID)) {
        // CTSParser reads this after Parse to find the PMT's holder.
        m_u16LastPMTPid = i_u16PID;
        return m_objPMT.Parse(i_pData, i_u32Length, o_pResult);
    }
    if (IsESPid(i_u16PID)) {
        // Parse has no parameters for these two values, so they must be set before each call.
        m_objPES.SetContext(i_bPesStart, i_u32FilterType);
        return m_objPES.Parse(i_pData, i_u32Length, o_pResult);
    }
    if (m_vecPrograms.empty())
        return ETS_ERR_NO_PAT;
    if (m_vecStreams.empty())
        return ETS_ERR_NO_PMT;
    return ETS_ERR_UNKNOWN_PACKET;
}

void CTSPacket::Learn(UInt16 i_u16PID, T_TSBaseResult* io_pResult)
{
    switch (io_pResult->u32DataType) {
    case ETS_DT_PAT:
        m_vecPrograms = static_cast<T_TSRawPAT*>(io_pResult->pData)->vecPrograms;
        IndexPids();
        break;
    case ETS_DT_PMT: {
        // Each PMT replaces only the streams of its own program, so the
        // streams of every program of a multi-program stream stay known.
        // Built in the spare vectors, which keep their capacity, so a
        // repeated PMT allocates nothing.
        const T_TSRawPMT* pPMT = static_cast<T_TSRawPMT*>(io_pResult->pData);
        std::vector<T_TSKnownStream>& vecKept = m_vecStreamsSpare;
        vecKept.clear();
        for (const T_TSKnownStream& tStream : m_vecStreams) {
            if (tStream.u16PMTPID != i_u16PID)
                vecKept.push_back(tStream);
        }
        // The mask drops the three bits above the PID: 0xE100 gives 256.
        for (const T_TSRawStream& tStream : pPMT->vecStreams)
            vecKept.push_back({static_cast<UInt16>(tStream.u16PIDWord & 0x1FFF), tStream.u32StreamKind, i_u16PID});
        m_vecStreams.swap(vecKept);
        // Room for the next PMT of this size is made now, with the first.
        vecKept.reserve(m_vecStreams.capacity());
        std::vector<std::pair<UInt16, UInt16>>& vecCA = m_vecCAPidsSpare;
        vecCA.clear();
        for (const auto& tCA : m_vecCAPids) {
            if (tCA.first != i_u16PID)
                vecCA.push_back(tCA);
        }
        // A CAPID of 0 counts as none, so a PMT without one also removes the entry its predecessor
        // left.
        if (m_objPMT.CAPID() != 0)
            vecCA.emplace_back(i_u16PID, m_objPMT.CAPID());
        m_vecCAPids.swap(vecCA);
        vecCA.reserve(m_vecCAPids.capacity());
        IndexPids();
        break;
    }
    case ETS_DT_PES:
    // The kind is known from the PMT, not from the packet, so it is filled in here. Both data
    // types use the same record.
    case ETS_DT_PAYLOAD: static_cast<T_TSRawPES*>(io_pResult->pData)->u32StreamKind = StreamKind(i_u16PID); break;
    default: break;
    }
}

// Bytes are held only while a parser answers ETS_ERR_NEED_NEXT. For example, a unit start with 184
// payload bytes is stored; the next packet of that PID adds 184, and the parser sees all 368 from
// the start, provided they fit the join buffer.
UInt32 CTSPacket::ParsePayload(const CTSPacketHeader& i_objHeader, const UInt8* i_pPayload, UInt32 i_u32Length,
                               UInt32 i_u32FilterType, T_TSBaseResult* o_pResult)
{
    UInt16 u16PID = i_objHeader.PID();
    bool bUnitStart = i_objHeader.PayloadUnitStart();
    const UInt8* pData = i_pPayload;
    UInt32 u32Length = i_u32Length;
    T_TSPending* pPending = FindPending(u16PID);
    if (pPending != nullptr) {
        if (bUnitStart) {
            ReleasePending(pPending); // a new unit starts: the old one is lost
            pPending = nullptr;
        } else {
            // Tested before the copy; a join that would overflow is abandoned, and the PID waits
            // for its next unit start.
            if (pPending->u16Held + i_u32Length > ETS_JOIN_BUFFER_SIZE) {
                ReleasePending(pPending);
                return ETS_ERR_UNEXPECTED;
            }
            memcpy(pPending->au8Data + pPending->u16Held, i_pPayload, i_u32Length);
            pPending->u16Held = static_cast<UInt16>(pPending->u16Held + i_u32Length);
            pData = pPending->au8Data;
            u32Length = pPending->u16Held;
        }
    }

    // Joined bytes begin with the first packet's payload, so they count as a start although this
    // packet's own flag is clear.
    UInt32 u32Result =
        RunParser(u16PID, pData, u32Length, bUnitStart || pPending != nullptr, i_u32FilterType, o_pResult);
    if (u32Result == ETS_ERR_NEED_NEXT) {
        // Only a unit start opens a join, as a lone continuation has no beginning to attach to.
        // Bytes of a join already open were appended above and stay held.
        if (pPending == nullptr && bUnitStart) {
            T_TSPending* pNew = NewPending(u16PID);
            memcpy(pNew->au8Data, i_pPayload, i_u32Length);
            pNew->u16Held = static_cast<UInt16>(i_u32Length);
        }
        return u32Result;
    }
    // The joined bytes gave their answer: later packets of the PID are
    // ordinary continuation packets again. The bytes stay where the records
    // point until the next packet.
    if (pPending != nullptr)
        ReleasePending(pPending);
    if (u32Result != ETS_OK)
        return u32Result;
    o_pResult->u16PID = u16PID;
    Learn(u16PID, o_pResult);
    return ETS_OK;
}

UInt32 CTSPacket::Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult)
{
    if (i_pData == nullptr || o_pResult == nullptr || i_u32Length != ETS_PACKET_SIZE)
        return ETS_ERR_INVALID_PARAM;
    *o_pResult = T_TSBaseResult();
    UInt32 u32Count = 0;
    for (void*& pRecord : m_apResult)
        pRecord = nullptr;

    T_TSBaseResult tHeader = {};
    UInt32 u32Result = m_objHeader.Parse(i_pData, i_u32Length, &tHeader);
    if (u32Result != ETS_OK)
        return u32Result;
    // Set before the filter is asked, so a refused packet still reports its PID.
    o_pResult->u16PID = tHeader.u16PID;
    UInt32 u32FilterType = ETS_FT_ALL;
    u32Result = CheckFilter(tHeader.u16PID, &u32FilterType);
    if (u32Result != ETS_OK)
        return u32Result;
    m_apResult[u32Count++] = tHeader.pData;
    UInt32 u32DataType = ETS_DT_HEADER;

    // Captures u32Count by reference, so records must be added before the call. Three records give
    // a u32Size of 12, whatever the size of a pointer.
    auto Report = [&](UInt32 i_u32Type) {
        o_pResult->u32DataType = i_u32Type;
        o_pResult->u32Size = u32Count * PTR_UNIT;
        o_pResult->pData = m_apResult;
        return static_cast<UInt32>(ETS_OK);
    };
    if (u32FilterType == ETS_FT_HEADER)
        return Report(ETS_DT_HEADER);

    UInt8 u8Control = m_objHeader.AdaptationFieldControl();
    UInt32 u32PayloadOffset = HEADER_SIZE;
    // Bit 1 of the control field announces an adaptation field, bit 0 a payload; a value of 3
    // means both, in that order.
    if (u8Control & 0x2) {
        T_TSBaseResult tAdaptation = {};
        u32Result = m_objAdaptation.Parse(i_pData + HEADER_SIZE, ETS_PACKET_SIZE - HEADER_SIZE, &tAdaptation);
        if (u32Result != ETS_OK)
            return u32Result;
        if (u32FilterType == ETS_FT_ADAPTATION) {
            // A filter for one part gets that record alone, in slot 0, in place of the header
            // record.
            u32Count = 0;
            m_apResult[u32Count++] = tAdaptation.pData;
            return Report(ETS_DT_ADAPTATION);
        }
        m_apResult[u32Count++] = tAdaptation.pData;
        u32DataType |= ETS_DT_ADAPTATION;
        // An adaptation field of 8 bytes moves the payload to offset 12 and leaves 176 bytes of
        // it.
        u32PayloadOffset += m_objAdaptation.Record().u32Size;
    }
    if (u32FilterType == ETS_FT_ADAPTATION)
        return ETS_ERR_NOT_REQUIRED; // no adaptation field in this packet
    if (u8Control & 0x1) {
        T_TSBaseResult tPayload = {};
        u32Result = ParsePayload(m_objHeader, i_pData + u32PayloadOffset, ETS_PACKET_SIZE - u32PayloadOffset,
                                 u32FilterType, &tPayload);
        if (u32Result != ETS_OK)
            return u32Result;
        // Relies on the payload filter types being numbered consecutively from ETS_FT_PSI to
        // ETS_FT_PES_PAYLOAD.
        if (u32FilterType >= ETS_FT_PSI && u32FilterType <= ETS_FT_PES_PAYLOAD) {
            u32Count = 0;
            m_apResult[u32Count++] = tPayload.pData;
            return Report(tPayload.u32DataType);
        }
        m_apResult[u32Count++] = tPayload.pData;
        u32DataType |= tPayload.u32DataType;
    }
    if (u32FilterType == ETS_FT_ALL)
        return Report(u32DataType);
    // Reached when a payload filter meets a packet that has no payload.
    return ETS_ERR_NOT_REQUIRED;
}
