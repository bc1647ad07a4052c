/*
 * Answers three device-information requests with plain fields. Two handlers only pass a fixed row
 * table to HandleFieldTable, while the third assembles its reply by hand because its number of
 * stream entries varies. None of them looks at the request's bytes.
 */
#include "fielddeviceinforeqs.h"

#include "baselib/xmlinfofile.h"

#include "infosources.h"

namespace {
// Row order is the order of the fields on the wire; the labels stay empty because field replies
// carry none.
const T_InfoRow s_astUlvastRows[] = {
    {"", INFO_STATUS, "vi", "unknown"},        {"", INFO_STATUS, "ai", "unknown"},
    {"", INFO_STATUS, "vi_timing", "unknown"}, {"", INFO_STATUS, "vo_big", "unknown"},
    {"", INFO_STATUS, "vo_small", "unknown"},  {"", INFO_MONITOR, nullptr, ""},
};

const T_InfoRow s_astUlvarnRows[] = {
    {"", INFO_STATUS, "stream_info_0", "unknown"},
    {"", INFO_MONITOR, nullptr, ""},
};
} // namespace

bool KIVMSG_GetUlvastDeviceInfoReq::HandleMsg(char* i_pMsg, unsigned int i_u32Len)
{
    (void)i_pMsg;
    (void)i_u32Len;
    HandleFieldTable(s_astUlvastRows, sizeof(s_astUlvastRows) / sizeof(s_astUlvastRows[0]));
    return true;
}

bool KIVMSG_GetUlvarnDeviceInfoReq::HandleMsg(char* i_pMsg, unsigned int i_u32Len)
{
    (void)i_pMsg;
    (void)i_u32Len;
    HandleFieldTable(s_astUlvarnRows, sizeof(s_astUlvarnRows) / sizeof(s_astUlvarnRows[0]));
    return true;
}

bool KIVMSG_GetUlveskDeviceInfoReq::HandleMsg(char* i_pMsg, unsigned int i_u32Len)
{
    (void)i_pMsg;
    (void)i_u32Len;
    ReadBaseValues(false);
    CXmlInfoFile objFile(g_stInfoPaths.pszStatusFile);
    objFile.Load();
    ReadStreamList(objFile, m_vecStreams);
    objFile.Save();
    ReadMonitorInfo(m_strSinkEdid, g_stInfoPaths.pszMonitorHdmi);

    // The 1 is the count byte, which has no length prefix. Two streams give 24 + 20 + 1 + 4 + 2 *
    // 4 = 57 bytes plus the texts.
    UInt32 u32Total = KIVMSG_HEAD_LEN + GetBaseFieldsLen() + 1 + FieldLen(m_strSinkEdid);
    for (const std::string& strStream : m_vecStreams)
        u32Total += FieldLen(strStream);
    char* pCursor = AllocRsp(u32Total);
    WriteRspHead(&pCursor, u32Total);
    WriteBaseFields(&pCursor);
    // ReadStreamList stops at 255 entries, so the size fits the byte.
    WriteByte(&pCursor, UInt32(m_vecStreams.size()));
    for (const std::string& strStream : m_vecStreams)
        WriteField(&pCursor, strStream);
    WriteField(&pCursor, m_strSinkEdid);
    CheckRspEnd(pCursor, __FILE__, __LINE__);
    return true;
}
