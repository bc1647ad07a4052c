#include "decoderevents.h"

#include <csignal>
#include <cstdio>

#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"

#include "common/ep91a1kcontroller.h"
#include "common/forcedoutput.h"
#include "common/handlesig.h"

#include "decoder.h"
#include "eventtext.h"

using decoderapp::CDecoder;
using decoderapp::g_objDecoder;

char g_szLastForceOutputFmt[32];
char g_szLastForceOutputCS[32];

namespace {
// "e_reoutput": the forced format or colour space against the last seen.
void CheckForcedOutput()
{
    static const T_ForcedOutputParam PARAMS[] = {{{"CHANNEL_1", "fource_output_format"},
                                                  g_szForceOutputFmt,
                                                  g_szLastForceOutputFmt,
                                                  sizeof(g_szLastForceOutputFmt)},
                                                 {{"CHANNEL_1", "fource_output_color_space"},
                                                  g_szForceOutputCS[0],
                                                  g_szLastForceOutputCS,
                                                  sizeof(g_szLastForceOutputCS)}};
    if (ReloadForcedOutput(PARAMS, sizeof(PARAMS) / sizeof(PARAMS[0])))
        g_objDecoder.NotifyReoutput();
}
} // namespace

namespace decoderapp {
void HandleSig(SInt32 i_s32Signal)
{
    HandleDecoderSig(i_s32Signal, [] { g_objDecoder.NotifyReconnect(); });
}
} // namespace decoderapp

void EventCallback(const char* i_pszMsg)
{
    switch (ClassifyDecoderEvent(i_pszMsg)) {
    case DECODER_EVENT_RECONNECT_TEXT:
        g_objDecoder.SetReconnectText(i_pszMsg);
        decoderapp::HandleSig(SIGUSR1);
        break;
    case DECODER_EVENT_RECONNECT: decoderapp::HandleSig(SIGUSR1); break;
    case DECODER_EVENT_PNG_OVERLAY: g_objDecoder.NotifyPngOverlay(); break;
    case DECODER_EVENT_OPEN_OSD: g_objDecoder.NotifyOSDSwitch(TRUE); break;
    case DECODER_EVENT_CLOSE_OSD: g_objDecoder.NotifyOSDSwitch(FALSE); break;
    case DECODER_EVENT_CEC_STANDBY: g_objDecoder.m_objHDMI.HandleCecCmd(CHDMI::CEC_DEV_STANDBY); break;
    case DECODER_EVENT_CEC_ONE_TOUCH_PLAY: g_objDecoder.m_objHDMI.HandleCecCmd(CHDMI::CEC_DEV_ONE_TOUCH_PLAY); break;
    case DECODER_EVENT_ADJUST_AUDIO:
        CEP91A1KController::Adjust();
        g_objDecoder.SetEvent(CDecoder::EVENT_AUDIO);
        break;
    case DECODER_EVENT_REOUTPUT: CheckForcedOutput(); break;
    case DECODER_EVENT_ADJUST_DEC_MODE: g_objDecoder.NotifyRestart(); break;
    case DECODER_EVENT_UNSUPPORTED: LOG_ERROR("receive a unsupport message:%s.", i_pszMsg); break;
    }
}
