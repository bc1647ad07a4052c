// CreateMsgObject: the message class for a request, by its CommandID and,
// for the generic device-information request 0x1131, by the model name the
// host name begins with.
#include <cstring>

#include "fielddeviceinforeqs.h"
#include "infosources.h"
#include "kivmsg.h"
#include "loginforeq.h"
#include "xmldeviceinforeqs.h"

namespace {
// CommandIDs that have a message class. Any other ID falls to the default case of CreateMsgObject
// and gets no object and so no reply.
enum {
    REQ_ULVAST_DEVICE_INFO = 0x1101,
    REQ_ULVAST_LOG_INFO = 0x1102,
    REQ_ULVARN_DEVICE_INFO = 0x1111,
    REQ_ULVARN_LOG_INFO = 0x1112,
    REQ_ULVESK_DEVICE_INFO = 0x1121,
    REQ_ULVESK_LOG_INFO = 0x1122,
    REQ_DEVICE_INFO = 0x1131,
    REQ_LOG_INFO = 0x1132,
};

// Gives each class a plain function with the same signature, so that one table column can hold the
// creation step for all of them. The caller owns the returned object.
template <class T> CKIVMSG* Make()
{
    return new T;
}

// Tried in this order; the first model name that begins the host name
// (case-sensitive) wins, so "Valmorin..." is served by the "Valmor" row.
const struct {
    // Compared over its own length only, so whatever follows the model name in the host name is
    // ignored.
    const char* pszModel;
    CKIVMSG* (*pfnMake)();
} s_astModels[] = {
    {"Brendix", Make<KIVMSG_GetEbrinalDeviceInfoReq>}, {"Brendal", Make<KIVMSG_GetEbrinDeviceInfoReq>},
    {"Ebrol", Make<KIVMSG_GetEbrinDeviceInfoReq>},     {"Brenmor", Make<KIVMSG_GetEbrinDeviceInfoReq>},
    {"Corvan", Make<KIVMSG_GetCorvanDeviceInfoReq>},   {"Quenlo", Make<KIVMSG_GetCorvanDeviceInfoReq>},
    {"Corvel", Make<KIVMSG_GetCorvelDeviceInfoReq>},   {"Merion", Make<KIVMSG_GetCorvelDeviceInfoReq>},
    {"Merisk", Make<KIVMSG_GetCorvelDeviceInfoReq>},   {"Pelvar", Make<KIVMSG_GetPelvarDeviceInfoReq>},
    {"Lumbra", Make<KIVMSG_GetPelvarDeviceInfoReq>},   {"Corvix", Make<KIVMSG_GetPelvarDeviceInfoReq>},
    {"Oskerin", Make<KIVMSG_GetOskerinDeviceInfoReq>}, {"Tornel", Make<KIVMSG_GetTornixDeviceInfoReq>},
    {"Tornex", Make<KIVMSG_GetTornixDeviceInfoReq>},   {"Valdren", Make<KIVMSG_GetValdrenDeviceInfoReq>},
    {"Valmor", Make<KIVMSG_GetValdrenDeviceInfoReq>},  {"Valtesh", Make<KIVMSG_GetOskerinDeviceInfoReq>},
    {"Merodane", Make<KIVMSG_GetPelvarDeviceInfoReq>}, {"Merodan", Make<KIVMSG_GetPelvarDeviceInfoReq>},
    {"Gristam", Make<KIVMSG_GetGristamDeviceInfoReq>}, {"Valmorin", Make<KIVMSG_GetValdrenDeviceInfoReq>},
    {"Cavril", Make<KIVMSG_GetPelvarDeviceInfoReq>},
};

// Picks the class for 0x1131 by walking s_astModels from the top, so a row placed earlier hides a
// later one whose name extends it. "Merodane" therefore stands before "Merodan".
CKIVMSG* MakeForModel()
{
    // The host name is read again for each such request, before g_szDeviceName is compared.
    ReadHostnameFile();
    for (const auto& stModel : s_astModels) {
        if (strncmp(g_szDeviceName, stModel.pszModel, strlen(stModel.pszModel)) == 0)
            return stModel.pfnMake();
    }
    // No row fits: the caller sees the same null as for an unknown CommandID.
    return nullptr;
}
} // namespace

// Parses the head twice: first into a temporary base object, just to learn the CommandID, then
// into the object chosen by it. Serve deletes the result after sending the reply.
CKIVMSG* CreateMsgObject(char* i_pMsg, unsigned int i_u32Len)
{
    CKIVMSG objHead;
    objHead.ParseMsgHead(i_pMsg, i_u32Len);
    CKIVMSG* pMsg = nullptr;
    switch (objHead.MsgHead().u32CommandID) {
    case REQ_ULVAST_DEVICE_INFO: pMsg = new KIVMSG_GetUlvastDeviceInfoReq; break;
    case REQ_ULVAST_LOG_INFO: pMsg = new KIVMSG_GetUlvastLogInfoReq; break;
    case REQ_ULVARN_DEVICE_INFO: pMsg = new KIVMSG_GetUlvarnDeviceInfoReq; break;
    case REQ_ULVARN_LOG_INFO: pMsg = new KIVMSG_GetUlvarnLogInfoReq; break;
    case REQ_ULVESK_DEVICE_INFO: pMsg = new KIVMSG_GetUlveskDeviceInfoReq; break;
    case REQ_ULVESK_LOG_INFO: pMsg = new KIVMSG_GetUlveskLogInfoReq; break;
    case REQ_DEVICE_INFO: pMsg = MakeForModel(); break;
    case REQ_LOG_INFO: pMsg = new CKIVMSG_GetLogInfoReq; break;
    default: break;
    }
    // objHead ends with this function and its head is not carried over, so the new object needs
    // its own before HandleMsg builds a reply from it.
    if (pMsg)
        pMsg->ParseMsgHead(i_pMsg, i_u32Len);
    return pMsg;
}
