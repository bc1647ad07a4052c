#include "switchoptlist.h"

std::list<T_SwitchOpt> g_objSwitchOptList;
CMutex g_objSwitchOptMutex;
