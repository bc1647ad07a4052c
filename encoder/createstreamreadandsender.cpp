/*
 * Picks one of two reader-and-sender classes from the transport type text and the program build,
 * and hands the same inputs, outputs and settings to either.
 */
#include "encoder/createstreamreadandsender.h"

#include "baselib/logger.h"
#include "baselib/netutils.h"

#include "encoder/programbuild.h"

#include "rawstreamreadandsender.h"
#include "tsstreamreadandsender.h"

CStreamReadAndSender* CreateStreamReadAndSender(const char* i_pszTransportType, CAI* i_pAI, CVENC* i_pMainVenc,
                                                CVENC* i_pSubVenc, CAO** i_ppLineOuts, UInt32 i_u32HDGroup,
                                                UInt32 i_u32PreGroup, SInt32 i_s32PicSize, SInt32 i_s32Norm)
{
    // A null type is read as empty text, since it is both looked up and printed with %s.
    const char* pszType = i_pszTransportType != nullptr ? i_pszTransportType : "";
    SInt32 s32Type = GetTransportType(pszType);
    // The lite encoder sends raw packets only, whatever the setting says.
    if (ProgramBuild().bRawStreamsOnly)
        s32Type = 0;
    // Logged after the override, so the number is the type used and may differ from what the text
    // alone would give.
    LOG_INFO("CreateStreamReadAndSender Transport Type <%s>/<%d>", pszType, s32Type);
    if (s32Type == 0)
        return new CRawStreamReadAndSender(i_pAI, i_pMainVenc, i_pSubVenc, i_ppLineOuts, i_u32HDGroup, i_u32PreGroup,
                                           i_s32PicSize, i_s32Norm);
    return new CTSStreamReadAndSender(i_pAI, i_pMainVenc, i_pSubVenc, i_ppLineOuts, i_u32HDGroup, i_u32PreGroup,
                                      i_s32PicSize, i_s32Norm);
}
