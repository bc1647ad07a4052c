// CGeneralDevInfo: the printer's line: 36 values separated by single
// blanks, a line feed and the version line, where every word that is
// exactly "y" or "n" reads "true" or "false".
#ifndef TOOLS_DEVINFO_GENERALDEVINFO_H
#define TOOLS_DEVINFO_GENERALDEVINFO_H

#include "devinfo.h"

class CGeneralDevInfo : public CDevInfo
{
public:
    std::string Format() override;
};

#endif
