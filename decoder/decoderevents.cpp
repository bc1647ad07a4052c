/*
 * Carries out the decoder's local event messages and process signals. EventCallback classifies a
 * text and calls the matching action on the global decoder; both reconnect events go through
 * HandleSig as SIGUSR1, so a message and a real signal take one path. A forced-output event is
 * passed on only if the reloaded settings differ from those remembered from the previous check.
 */
#include "decoderevents.h"

#include <strings.h>

#include <csignal>
#include <cstdio>

#include "decoder.h"
#include "common/ep91a1kcontroller.h"
#include "eventtext.h"
#include "baselib/fatalcheck.h"
#include "common/handlesig.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"

char g_szLastForceOutputFmt[32];
char g_szLastForceOutputCS[32];

namespace {
// "e_reoutput": the forced format or colour space against the last seen.
void CheckForcedOutput()
{
    static const stParamKey KEYS[] = {{"CHANNEL_1", "fource_output_format"},
                                      {"CHANNEL_1", "fource_output_color_space"}};
    // Same size as the remembered copies, so a setting over 31 characters is cut alike on both
    // sides and does not look changed at every event.
    char szFmt[sizeof(g_szLastForceOutputFmt)];
    char szCS[sizeof(g_szLastForceOutputCS)];
    // The comparison below works on these local copies; when ReloadParams returns false, the
    // remembered values stay as they were.
    if (!ReloadParams(KEYS, sizeof(KEYS) / sizeof(KEYS[0]), [&] {
            snprintf(szFmt, sizeof(szFmt), "%s", g_szForceOutputFmt);
            snprintf(szCS, sizeof(szCS), "%s", g_szForceOutputCS[0]);
        }))
        return;
    if (strcasecmp(szFmt, g_szLastForceOutputFmt) != 0 || strcasecmp(szCS, g_szLastForceOutputCS) != 0)
        g_objDecoder.NotifyReoutput();
    snprintf(g_szLastForceOutputFmt, sizeof(g_szLastForceOutputFmt), "%s", szFmt);
    snprintf(g_szLastForceOutputCS, sizeof(g_szLastForceOutputCS), "%s", szCS);
}
} // namespace

namespace decoderapp {
void HandleSig(SInt32 i_s32Signal)
{
    switch (i_s32Signal) {
    case SIGINT:
    case SIGTERM:
        ::HandleSig(i_s32Signal);
        printf("\033[0;31mprogram will exit now!\033[0;39m\n");
        fflush(stdout);
        break;
    case SIGUSR1:
        printf("\033[0;31mstream will switch now!\033[0;39m\n");
        fflush(stdout);
        g_objDecoder.NotifyReconnect();
        break;
    case SIGIO:
        // In the handled set, yet nothing here raises it: note it, go on.
        LOG_WARN("signal <%d> (SIGIO) received and ignored", i_s32Signal);
        break;
    default:
        // A signal added to the handled set needs its own case above, or it ends up here.
        KIV_ASSERT_MSG(false, "unexpected signal");
    }
}
} // namespace decoderapp

void EventCallback(const char* i_pszMsg)
{
    switch (ClassifyDecoderEvent(i_pszMsg)) {
    case DECODER_EVENT_RECONNECT_TEXT:
        // Stored before the reconnect is requested; otherwise the reconnect could run first and
        // queue no switch or an older one.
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
