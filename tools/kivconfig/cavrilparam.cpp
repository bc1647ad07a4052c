/*
 * Hands BuildMatrixTable one inline row of two inputs, where TRUE selects the single HDCP setting
 * and the per-input numbers stay 0.
 */
#include "cavrilparam.h"

void CCavrilParam::BuildParamTree()
{
    BuildMatrixTable({{"HDMI", "VGA"}, 0, 0, TRUE, 0});
}
