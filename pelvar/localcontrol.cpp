#include "localcontrol.h"

std::atomic<UInt32> g_ePlaybackStatus(PLAYBACK_STATUS_PLAY);
char g_szHDMILastForceOutputFmt[32];
char g_szLastForceOutputCS[32];
