#include "autorecord.h"

#include "baselib/globals.h"

void CAutoRecord::Pass(Bool i_bPresent, Bool i_bAuto, UInt32 i_u32WorkMode, const T_Issue& i_fnIssue)
{
    Bool bDone = FALSE;
    if (!i_bAuto) {
        m_bArmed = FALSE;
    } else if (!m_bArmed && i_bPresent && i_u32WorkMode == WORK_MODE_IDLE) {
        // "auto" chosen (or the program started) with a disk in, while idle.
        i_fnIssue("setworkmode_record", "start record:%s");
        m_bArmed = TRUE;
        bDone = TRUE;
    } else {
        // Armed without a start: a disk already in while another mode runs
        // waits for its next insertion.
        m_bArmed = TRUE;
    }
    // An insertion while armed starts a recording whatever the mode: in
    // playback the handler refuses it.
    if (!bDone && !m_bPrevious && i_bPresent && m_bArmed)
        i_fnIssue("setworkmode_record", "start record:%s");
    // A removal ends recording and playback, whatever "record_mode" says.
    if (m_bPrevious && !i_bPresent)
        i_fnIssue("setworkmode_idle", "stop record:%s");
    m_bPrevious = i_bPresent;
}
