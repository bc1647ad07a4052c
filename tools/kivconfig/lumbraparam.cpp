/*
 * Fills the model's tree from one matrix row passed inline to BuildMatrixTable.
 */
#include "lumbraparam.h"

void CLumbraParam::BuildParamTree()
{
    BuildMatrixTable({{"HDMI 1", "HDMI 2", "HDMI 3", "HDMI 4", "VGA"}, 4, 3, FALSE, 0});
}
