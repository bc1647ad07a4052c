/*
 * Decides whether one switch message is meant for this encoder. ParseSpeIFrameReq splits the
 * datagram, then length, name length, ready state and name are tested in that order, and the first
 * test that fails ends the call.
 */
#include "switchmessage.h"

#include <cstring>
#include <string>

#include "baselib/logger.h"

#include "common/speiframereq.h"

// The switch sequence is written only when the result is TRUE.
Bool CheckSwitchMessage(const UInt8* i_pData, UInt32 i_u32Len, const char* i_pszHostName, UInt32* o_pu32SwitchSeq)
{
    T_SpeIFrameReq stReq;
    E_SpeIFrameReqCheck eCheck = ParseSpeIFrameReq(i_pData, i_u32Len, &stReq);
    // These two results end the call before the remaining fields are logged.
    if (eCheck == SPE_IFRAME_REQ_SHORT || eCheck == SPE_IFRAME_REQ_BAD_TOTAL) {
        LOG_WARN("multitask recv len <%u> is wrong", stReq.TotalLength);
        return FALSE;
    }
    LOG_DEBUG("Ready          = %u", stReq.Ready);
    LOG_DEBUG("SwitchSeq      = %u", stReq.SwitchSeq);
    LOG_DEBUG("TxName.Length  = %u", stReq.TxNameLength);
    if (eCheck != SPE_IFRAME_REQ_OK) {
        LOG_WARN("multitask recv TxName.Length <%u> is wrong, len <%u>", stReq.TxNameLength, i_u32Len);
        return FALSE;
    }
    // The name as text: up to its end or an embedded NUL.
    std::string strTxName(stReq.pTxNameValue, strnlen(stReq.pTxNameValue, stReq.u32TxNameValueLen));
    LOG_DEBUG("TxName.Value   = %s", strTxName.c_str());
    if (stReq.Ready != 0) {
        LOG_WARN("rx not ready");
        return FALSE;
    }
    // The host name is searched for the received name, not the other way round: "enc-00AABB"
    // matches "aabb".
    if (strcasestr(i_pszHostName, strTxName.c_str()) == nullptr)
        return FALSE;
    *o_pu32SwitchSeq = stReq.SwitchSeq;
    return TRUE;
}
