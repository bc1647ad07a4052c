// CMultiKivcmd: the encoder's listener for "switchopt" commands (see
// switchopt.h) on 226.2.0.1 port 4322. The word that names this encoder
// tells the special-frame request tasks (CSpeFrameTask) how many receiver
// answers to wait for under its switch sequence; all parameters are
// reloaded first, so settings changed for the switch ("vw_txtimeout")
// apply. The program creates one at start-up, keeps it in g_pMultiKivcmd and
// posts the start event; a socket that cannot be set up ends only this task.
#ifndef ENCODER_MULTIKIVCMD_H
#define ENCODER_MULTIKIVCMD_H

#include "encoder/switchlistentask.h"

enum {
    SWITCH_OPT_PORT = 4322,
    SWITCH_OPT_GROUP = 0xE2020001, // 226.2.0.1
};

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
