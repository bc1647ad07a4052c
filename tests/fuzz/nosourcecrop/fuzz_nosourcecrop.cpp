// Fuzzes the no-source tile: the input is "crop_param", a newline, then
// "mon_info", each cut to its setting's buffer (31 and 63 characters, read
// up to a first NUL). What must hold: a crop that is applied lies inside the
// 1920 × 1080 picture, has a positive size and stays on the 16-pixel grid.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <log4cpp/Category.hh>

#include "nosourcecrop.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The refusal is an info line: formatting it for no appender only slows
    // the run.
    log4cpp::Category::getInstance("CATEGORY").setPriority(log4cpp::Priority::WARN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    const std::string strIn(reinterpret_cast<const char*>(i_pData), i_uSize);
    const size_t uNewline = strIn.find('\n');
    std::string strCrop = strIn.substr(0, uNewline);
    std::string strMon = uNewline == std::string::npos ? std::string() : strIn.substr(uNewline + 1);
    strCrop = strCrop.substr(0, 31).c_str();
    strMon = strMon.substr(0, 63).c_str();

    T_NoSourceCropRect st = {-1, -1, -1, -1};
    const E_NoSourceCrop e = ComputeNoSourceCrop(strMon.c_str(), strCrop.c_str(), &st);
    if (e != NOSOURCE_CROP_ON)
        return 0;
    const bool bInside = st.s32X >= 0 && st.s32Y >= 0 && st.s32Width > 0 && st.s32Height > 0 &&
                         static_cast<int64_t>(st.s32X) + st.s32Width <= NOSOURCE_PIC_WIDTH &&
                         static_cast<int64_t>(st.s32Y) + st.s32Height <= NOSOURCE_PIC_HEIGHT;
    const bool bGrid = st.s32X % 16 == 0 && st.s32Y % 16 == 0 && st.s32Width % 16 == 0 && st.s32Height % 16 == 0;
    if (!bInside || !bGrid) {
        fprintf(stderr, "crop <%s> mon <%s> gave (%d, %d, %d, %d)\n", strCrop.c_str(), strMon.c_str(), st.s32X, st.s32Y,
                st.s32Width, st.s32Height);
        abort();
    }
    return 0;
}
