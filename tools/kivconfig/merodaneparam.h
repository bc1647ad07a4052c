// CMerodaneParam: builds exactly the CLumbraParam table. No host name selects
// it: "Merodane" hosts match the "Merodan" model first.
#ifndef KIVCONFIG_MERODANEPARAM_H
#define KIVCONFIG_MERODANEPARAM_H

#include "lumbraparam.h"

class CMerodaneParam : public CLumbraParam {};

#endif
