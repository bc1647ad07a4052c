/*
 * Adds a single output timing setting, AUTO by default, that announces EVENT_REOUTPUT on import.
 */
#include "rxparam.h"

#include "kivglobals.h"
#include "paramranges.h"

void CRXParam::BuildOutputTimingTable()
{
    // The lower-case "timing" in the title selects the timing conversion.
    AddParam({{"Output Timing", "Output timing"},
              "fource_output_format",
              E_ATTR_STRING,
              "select",
              kRangeTimingAll,
              "AUTO",
              EVENT_REOUTPUT,
              "output-fmt"});
}
