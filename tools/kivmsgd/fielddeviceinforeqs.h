// The device-information replies made of plain fields, one class per
// request type (flags "enable", "enable"; all three save the status file):
//   0x1101 Ulvast: base fields, "vi", "ai", "vi_timing", "vo_big",
//          "vo_small", HDMI sink EDID                 (TotalLength 68 + texts)
//   0x1111 Ulvarn: base fields, "stream_info_0", HDMI sink EDID  (52 + texts)
//   0x1121 Ulvesk: base fields, count byte N, N stream entries, HDMI sink
//          EDID                                        (49 + 4 N + texts)
#ifndef TOOLS_KIVMSGD_FIELDDEVICEINFOREQS_H
#define TOOLS_KIVMSGD_FIELDDEVICEINFOREQS_H

#include "deviceinforeq.h"

class KIVMSG_GetUlvastDeviceInfoReq : public CKIVMSG_GetDeviceInfoReq
{
public:
    KIVMSG_GetUlvastDeviceInfoReq() : CKIVMSG_GetDeviceInfoReq("enable", "enable") {}
    ~KIVMSG_GetUlvastDeviceInfoReq() override {}
    bool HandleMsg(char* i_pMsg, unsigned int i_u32Len) override;
};

class KIVMSG_GetUlvarnDeviceInfoReq : public CKIVMSG_GetDeviceInfoReq
{
public:
    KIVMSG_GetUlvarnDeviceInfoReq() : CKIVMSG_GetDeviceInfoReq("enable", "enable") {}
    ~KIVMSG_GetUlvarnDeviceInfoReq() override {}
    bool HandleMsg(char* i_pMsg, unsigned int i_u32Len) override;
};

class KIVMSG_GetUlveskDeviceInfoReq : public CKIVMSG_GetDeviceInfoReq
{
public:
    KIVMSG_GetUlveskDeviceInfoReq() : CKIVMSG_GetDeviceInfoReq("enable", "enable") {}
    ~KIVMSG_GetUlveskDeviceInfoReq() override {}
    bool HandleMsg(char* i_pMsg, unsigned int i_u32Len) override;

private:
    std::vector<std::string> m_vecStreams;
    std::string m_strSinkEdid;
};

#endif
