#include "merionparam.h"

void CMerionParam::BuildParamTree()
{
    CEncParam::BuildParamTree();
    // The remaining settings keep their IDs, so this model's IDs have gaps.
    static const char* const s_apszTransport[] = {"Video", "Encoder", "_NO_NAME_", nullptr};
    static const char* const s_apszSmall[] = {"Video", "Encoder", "H264 Small Stream", nullptr};
    static const char* const s_apszAudio[] = {"Audio", nullptr};
    RemoveGroup(s_apszTransport);
    RemoveGroup(s_apszSmall);
    RemoveGroup(s_apszAudio);
}
