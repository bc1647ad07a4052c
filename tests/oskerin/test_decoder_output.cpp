#include "controllertestutil.h"
