/*
 * Reads a descriptor's tag, length and first four body bytes through a bounded reader and keeps
 * them in m_tRecord. Decoders derived from the base call ParseFixed with their own tag and minimum
 * length, while the base Parse only reports that it is not implemented. On success the result
 * points at m_tRecord itself, so the next ParseFixed on the same object overwrites it.
 */
#include "tsdescriptorbase.h"

#include "tslib/itsparser.h"

#include "tsbytereader.h"

UInt32 CTSDescriptorBase::Parse(const UInt8*, UInt32, T_TSBaseResult*)
{
    return ETS_ERR_NOT_IMPLEMENTED;
}

UInt32 CTSDescriptorBase::ParseTagLength(CTSByteReader& io_objReader, UInt8* o_pau8Pair)
{
    if (o_pau8Pair == nullptr)
        return ETS_ERR_INVALID_POINTER;
    o_pau8Pair[0] = io_objReader.Read8();
    o_pau8Pair[1] = io_objReader.Read8();
    return io_objReader.Overrun() ? static_cast<UInt32>(ETS_ERR_DATA) : static_cast<UInt32>(ETS_OK);
}

UInt32 CTSDescriptorBase::ParseFixed(const UInt8* i_pData, UInt32 i_u32Length, UInt32 i_u32MinLength, UInt32 i_u32Tag,
                                     T_TSBaseResult* o_pResult)
{
    m_tRecord = T_TSDescRecord();
    if (i_pData == nullptr || o_pResult == nullptr || i_u32Length < i_u32MinLength)
        return ETS_ERR_INVALID_PARAM;
    CTSByteReader objReader(i_pData, i_u32Length);
    UInt8 au8Pair[2];
    UInt32 u32Result = ParseTagLength(objReader, au8Pair);
    if (u32Result != ETS_OK)
        return u32Result;
    if (i_u32Tag <= 255 && au8Pair[0] != i_u32Tag)
        return ETS_ERR_FAILED;
    m_tRecord.u8Tag = au8Pair[0];
    m_tRecord.u8Length = au8Pair[1];
    // The body must lie inside both the bytes given and descriptor_length.
    CTSByteReader objBody = objReader.Sub(au8Pair[1] < objReader.Left() ? au8Pair[1] : objReader.Left());
    // A descriptor_length below 4 fails here even when more bytes follow: with length 3 objBody
    // holds 3 bytes and the copy of 4 is refused.
    if (!objBody.Copy(m_tRecord.au8Body, sizeof(m_tRecord.au8Body)))
        return ETS_ERR_DATA;
    o_pResult->u32DataType = ETS_DT_NULL;
    o_pResult->u32Size = sizeof(m_tRecord);
    o_pResult->pData = &m_tRecord;
    return ETS_OK;
}
