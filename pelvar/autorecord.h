// The encoder-recorder's automatic recording, one pass of its main loop at a
// time: a disk found while "record_mode" is "auto" starts a recording once
// per insertion, and a disk removed ends recording or playback whatever the
// mode says. The commands go through the local control's work-mode handler
// (HandleSetWorkMode), whose reply decides; a refused start is not retried
// before the disk is inserted again.
#ifndef PELVAR_AUTORECORD_H
#define PELVAR_AUTORECORD_H

#include <functional>

#include "baselib/ostypes.h"

class CAutoRecord
{
public:
    // Issues one work-mode command ("setworkmode_record" with the log format
    // "start record:%s", "setworkmode_idle" with "stop record:%s").
    typedef std::function<void(const char* i_pszCommand, const char* i_pszLogFormat)> T_Issue;

    // One pass: i_bPresent is the disk-mounted flag now, i_bAuto whether
    // "record_mode" begins with "auto", i_u32WorkMode the work mode.
    void Pass(Bool i_bPresent, Bool i_bAuto, UInt32 i_u32WorkMode, const T_Issue& i_fnIssue);

private:
    Bool m_bPrevious = FALSE; // the disk at the previous pass
    Bool m_bArmed = FALSE;    // one automatic start per insertion
};

#endif
