// The device-information replies of the generic request 0x1131: one field
// holding an XML document
//   <device_info>
//       <label name="PID">...</label>   (then ProduceDate, SN, IRoIP, VeSH,
//       ...                               Version and the model's labels)
//   </device_info>
// The class is chosen by the host name's model (CreateMsgObject). Flags
// (IRoIP, Vesh) and whether the status file is saved back, per class:
//   Tornix  disable disable no     Oskerin disable enable  no
//   Pelvar  disable enable  no     Ebrin   disable enable  no
//   Ebrinal enable  enable  no     Corvel  disable disable yes
//   Corvan  disable disable yes    Gristam disable enable  no
//   Valdren disable enable  no
#ifndef TOOLS_KIVMSGD_XMLDEVICEINFOREQS_H
#define TOOLS_KIVMSGD_XMLDEVICEINFOREQS_H

#include "deviceinforeq.h"

#define KIVMSG_DECLARE_XML_REQ(name, iroip, vesh)                     \
    class name : public CKIVMSG_GetDeviceInfoReq                      \
    {                                                                 \
    public:                                                           \
        name() : CKIVMSG_GetDeviceInfoReq(iroip, vesh) {}             \
        ~name() override {}                                           \
        bool HandleMsg(char* i_pMsg, unsigned int i_u32Len) override; \
    }

// Local source ("src_type" is "local"): the encoder's input and encoder
// state; otherwise the remote stream it shows.
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetTornixDeviceInfoReq, "disable", "disable");
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetOskerinDeviceInfoReq, "disable", "enable");
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetPelvarDeviceInfoReq, "disable", "enable");
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetEbrinDeviceInfoReq, "disable", "enable");
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetEbrinalDeviceInfoReq, "enable", "enable");
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetCorvelDeviceInfoReq, "disable", "disable");
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetCorvanDeviceInfoReq, "disable", "disable");
// One "StreamInfo_<n>" label per received stream (n from 1), then "SinkEDID".
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetGristamDeviceInfoReq, "disable", "enable");
KIVMSG_DECLARE_XML_REQ(KIVMSG_GetValdrenDeviceInfoReq, "disable", "enable");

#undef KIVMSG_DECLARE_XML_REQ

#endif
