// CMultiKivcmd: the encoder's listener for "switchopt" commands (see
// switchopt.h) on their group and port (encoder/switchoptaddress.h). The
// word that names this encoder tells the special-frame request tasks
// (CSpeFrameTask) how many receiver answers to wait for under its switch
// sequence; all parameters are reloaded first, so settings changed for the
// switch ("vw_txtimeout") apply. The program creates one at start-up,
// keeps it in g_pMultiKivcmd and posts the start event; a socket that cannot
// be set up ends only this task.
#ifndef ENCODER_MULTIKIVCMD_H
#define ENCODER_MULTIKIVCMD_H

#include "encoder/switchlistentask.h"
#include "encoder/switchoptaddress.h"

class CMultiKivcmd : public CSwitchListenTask
{
public:
    CMultiKivcmd();
    ~CMultiKivcmd() override;

    void ProcessReadEvent() override;
    void HandleMessage(const char* i_pszText);

protected:
    // Ends this task; the process goes on without switch options.
    void OnSetupFailed() override;
};

extern CMultiKivcmd* g_pMultiKivcmd;

#endif
