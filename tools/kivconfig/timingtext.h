// Output timings are stored as the applications read them ("1080P_60",
// "1920X1080_60", "AUTO") and shown in export files as people write them
// ("1080P@60Hz", "1920x1080@60Hz"). Parameters whose title contains "timing"
// are converted on the way out and back.
#ifndef TOOLS_KIVCONFIG_TIMINGTEXT_H
#define TOOLS_KIVCONFIG_TIMINGTEXT_H

#include <string>

bool IsTimingTitle(const char* i_pszTitle);
// "_" -> "@", "X" -> "x", then "Hz" appended.
void TimingToExported(std::string* io_pstrText);
// "@" -> "_", "x" -> "X", and the text ends where "Hz" begins.
void TimingToStored(std::string* io_pstrText);

#endif
