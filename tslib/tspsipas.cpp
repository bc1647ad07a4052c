/*
 * Reads the section body as four-byte program entries into m_tPAT, which the result then points at
 * until the next Parse changes it.
 */
#include "tspsipas.h"

#include "tslib/itsparser.h"

UInt32 CTSPSIPAS::Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult)
{
    m_tPAT.vecPrograms.clear();
    UInt32 u32Result = BeginTable(i_pData, i_u32Length, o_pResult, &m_tPAT.tSection);
    if (u32Result != ETS_OK)
        return u32Result;
    UInt16 u16NetworkPID = 0;
    CTSByteReader objBody = BodyReader();
    while (objBody.Left() > 0) {
        T_TSRawProgram tProgram;
        tProgram.u16ProgramNumber = objBody.Read16();
        tProgram.u16PIDWord = objBody.Read16();
        if (objBody.Overrun())
            return ETS_ERR_DATA; // a loop that does not divide into entries
        // 0xE010 gives PID 0x0010; a later program 0 entry replaces an earlier one.
        if (tProgram.u16ProgramNumber == 0)
            u16NetworkPID = tProgram.u16PIDWord & 0x1FFF;
        m_tPAT.vecPrograms.push_back(tProgram);
    }
    // Set after the whole loop, so a failed parse keeps the former PID.
    m_u16NetworkPID = u16NetworkPID;
    o_pResult->u32DataType = ETS_DT_PAT;
    o_pResult->u32Size = sizeof(m_tPAT);
    o_pResult->pData = &m_tPAT;
    return ETS_OK;
}
