// Log-location requests (0x1102, 0x1112, 0x1122, 0x1132): one field, the
// FTP URL of the device's log file at the address of the interface named
// by g_szEthSelect ("KIV_ETH_SELECT"):
//   "ftp://root@<address>:21/var/tmpfs/kivlog.log"
// The four replies differ only in the echoed CommandID.
#ifndef TOOLS_KIVMSGD_LOGINFOREQ_H
#define TOOLS_KIVMSGD_LOGINFOREQ_H

#include <string>

#include "kivmsg.h"

class CKIVMSG_GetLogInfoReq : public CKIVMSG
{
public:
    ~CKIVMSG_GetLogInfoReq() override {}
    bool HandleMsg(char* i_pMsg, unsigned int i_u32Len) override;

protected:
    std::string m_strUrl;
};

class KIVMSG_GetUlvastLogInfoReq : public CKIVMSG_GetLogInfoReq
{
public:
    ~KIVMSG_GetUlvastLogInfoReq() override {}
};

class KIVMSG_GetUlvarnLogInfoReq : public CKIVMSG_GetLogInfoReq
{
public:
    ~KIVMSG_GetUlvarnLogInfoReq() override {}
};

class KIVMSG_GetUlveskLogInfoReq : public CKIVMSG_GetLogInfoReq
{
public:
    ~KIVMSG_GetUlveskLogInfoReq() override {}
};

#endif
