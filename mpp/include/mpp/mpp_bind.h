// Binding functions: join a source unit's output to a destination unit's
// input on the media platform (and part them again), by the identifiers
// the wrapper objects hold. They keep no state and take no lock; the owner
// of a pipeline serialises changes to it.
//
// Most of them treat a refusal as a broken set-up and stop the process;
// the encoder unbinds and the input-to-encoder pair only log, so a
// pipeline can be torn down even when one of its links was never made.
#ifndef MPP_MPP_BIND_H
#define MPP_MPP_BIND_H

#include "hi_common_types.h"

class CVI;
class CVPSS;
class CVO;
class CVENC;
class CVDEC;

void BindVI2VPSS(CVI* i_pVi, CVPSS* i_pVpss);
void BindVDEC2VPSS(CVDEC* i_pVdec, CVPSS* i_pVpss);
void BindVDEC2VO(CVDEC* i_pVdec, CVO* i_pVo);
// A negative channel means the group object's own channel.
void BindVPSS2VO(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn);
void BindVO2VPSS(CVO* i_pVo, CVPSS* i_pVpss);
// The channel as given; a null encoder is skipped.
void BindVPSS2VENC(CVPSS* i_pVpss, CVENC* i_pVenc, VPSS_CHN i_VpssChn);
// Group channel 0 to the first encoder, channel 1 to the second; each null
// encoder is skipped.
void BindVPSS2VENC(CVPSS* i_pVpss, CVENC* i_pFirst, CVENC* i_pSecond);
void BindVI2VENC(CVI* i_pVi, CVENC* i_pVenc);

void UnBindVIFromVPSS(CVI* i_pVi, CVPSS* i_pVpss);
void UnBindVDECFromVpss(CVDEC* i_pVdec, CVPSS* i_pVpss);
void UnBindVDECFromVO(CVDEC* i_pVdec, CVO* i_pVo);
// A negative channel means the group object's own channel.
void UnBindVPSSFromVO(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn);
// The channel as given.
void UnBindVoFromVpss(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn);
void UnBindVoFromVpss1(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn);
void UnBindVOFromVPSS(CVO* i_pVo, CVPSS* i_pVpss);
// From the group object's own channel.
void UnBindVENCFromVpss(CVPSS* i_pVpss, CVENC* i_pVenc);
// Channel 0 means the group object's own channel.
void UnBindVENCFromVpss(CVPSS* i_pVpss, CVENC* i_pVenc, VPSS_CHN i_VpssChn);
void UnBindVIFromVENC(CVI* i_pVi, CVENC* i_pVenc);

#endif
