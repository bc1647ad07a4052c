/*
 * Collects the CA descriptors of one section into m_tCAT. After BeginTable has accepted the
 * section, the loop walks its body, passes over other tags and has m_objCA decode each tag 9. The
 * result points at m_tCAT itself, so the next Parse overwrites it.
 */
#include "tspsicas.h"

#include "tslib/itsparser.h"

UInt32 CTSPSICAS::Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult)
{
    m_tCAT.vecCA.clear();
    UInt32 u32Result = BeginTable(i_pData, i_u32Length, o_pResult, &m_tCAT.tSection);
    if (u32Result != ETS_OK)
        return u32Result;
    CTSByteReader objBody = BodyReader();
    while (objBody.Left() > 0) {
        // Kept from before the reads because the decoder takes the whole descriptor, tag and
        // length bytes included.
        const UInt8* pDescriptor = objBody.Cur();
        UInt8 u8Tag = objBody.Read8();
        UInt8 u8Length = objBody.Read8();
        if (!objBody.Skip(u8Length))
            return ETS_ERR_DATA;
        if (u8Tag != 9)
            continue;
        T_TSBaseResult tResult = {};
        u32Result = m_objCA.Parse(pDescriptor, u8Length + 2U, &tResult);
        if (u32Result != ETS_OK) {
            TSPARSER_LOG(TSPARSER_LOG_ERROR, "CTSPSICAS::Parse: CADescriptor Parser Failed !");
            return u32Result;
        }
        const T_TSDescRecord& tRecord = m_objCA.Record();
        T_TSRawCAEntry tEntry;
        tEntry.u8DescriptorTag = tRecord.u8Tag;
        tEntry.u8DescriptorLength = tRecord.u8Length;
        // Body bytes 0B 00 E1 23 give system id 0x0B00 and PID word 0xE123.
        tEntry.u16CASystemId = static_cast<UInt16>((tRecord.au8Body[0] << 8) | tRecord.au8Body[1]);
        tEntry.u16CAPIDWord = static_cast<UInt16>((tRecord.au8Body[2] << 8) | tRecord.au8Body[3]);
        m_tCAT.vecCA.push_back(tEntry);
    }
    o_pResult->u32DataType = ETS_DT_CAT;
    o_pResult->u32Size = sizeof(m_tCAT);
    o_pResult->pData = &m_tCAT;
    return ETS_OK;
}
