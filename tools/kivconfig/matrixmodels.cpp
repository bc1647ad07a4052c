/*
 * Keeps one constant row for each matrix model and hands it to BuildMatrixTable, so the models
 * differ in data and not in code.
 */
#include "matrixmodels.h"

#include "kivglobals.h"

namespace {
// After the ten names, 4 is the board version that brings per-input HDCP, and FALSE means there is
// no single HDCP setting.
const CTXParam::T_MatrixModel s_stPelvar = {
    {"HDMI 1", "HDMI 2", "HDMI 3", "HDMI 4", "HDMI 5", "HDMI 6", "VGA 1", "VGA 2", "DP", "HDBT"},
    8,
    4,
    FALSE,
    EVENT_RESELECT};
const CTXParam::T_MatrixModel s_stLumbra = {{"HDMI 1", "HDMI 2", "HDMI 3", "HDMI 4", "VGA"}, 4, 3, FALSE, 0};
const CTXParam::T_MatrixModel s_stCavril = {{"HDMI", "VGA"}, 0, 0, TRUE, 0};
} // namespace

void CPelvarParam::BuildParamTree()
{
    BuildMatrixTable(s_stPelvar);
}

void CLumbraParam::BuildParamTree()
{
    BuildMatrixTable(s_stLumbra);
}

void CCavrilParam::BuildParamTree()
{
    BuildMatrixTable(s_stCavril);
}
