/*
 * Builds the common encoder table first, then adds this model's own small-stream frame-rate row.
 */
#include "corvelparam.h"

#include "kivglobals.h"

void CCorvelParam::BuildParamTree()
{
    CEncParam::BuildParamTree();
    // Path and key repeat the common table's row, which allows [1,60] with default 60, so a rename
    // there must be made here too.
    AddParam({{"Video", "Encoder", "H264 Small Stream", "_NO_NAME_", "Frames per second"},
              "preview_venc_target_framerate",
              E_ATTR_UINT,
              "text",
              "[1,5]",
              "5",
              EVENT_RESELECT,
              "pre-h264-fps"});
}
