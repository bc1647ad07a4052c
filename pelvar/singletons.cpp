// The encoder-recorder's long-lived objects, defined in one file so that
// they are built in this order before main and destroyed in the reverse
// order at exit. main stops their threads before the process exits.
#include "recorder/usbdetect.h"

#include "audiocardcontroller.h"
#include "encoder7844.h"
#include "plugdetect.h"
#include "tsrecord.h"

CAudioCardController g_objAudioController;
CEncoder7844 g_objEncoder7844(0);
CPlugDetect g_objPlugDetect(0);
CUsbDetect g_objUsbDetecter;
CTSRecord g_objTsRecord;
