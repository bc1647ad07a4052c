// The appliance model named with -t, as a device-type code.
#ifndef TOOLS_REMOTEEVENTD_DEVICETYPE_H
#define TOOLS_REMOTEEVENTD_DEVICETYPE_H

#include "baselib/ostypes.h"

enum : SInt32 {
    DEV_TYPE_UNKNOWN = 10002,
};

// 10002 until SetDeviceType finds a model.
extern SInt32 g_eDEVType;

// Sets g_eDEVType from the model name (any letter case, whole name);
// 1 for a known model, 0 (and 10002) otherwise.
SInt32 SetDeviceType(const char* i_pszModel);
// The model name of a code as the table writes it, nullptr for none.
const char* GetDeviceTypeName(SInt32 i_s32Type);

#endif
