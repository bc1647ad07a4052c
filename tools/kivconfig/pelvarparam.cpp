/*
 * Passes ten input names and the reselect event to the shared matrix table builder.
 */
#include "pelvarparam.h"

#include "kivglobals.h"

void CPelvarParam::BuildParamTree()
{
    BuildMatrixTable({{"HDMI 1", "HDMI 2", "HDMI 3", "HDMI 4", "HDMI 5", "HDMI 6", "VGA 1", "VGA 2", "DP", "HDBT"},
                      8, 4, FALSE, EVENT_RESELECT});
}
