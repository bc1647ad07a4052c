/*
 * Converts timing text between the shown form, "640x480@60Hz", and the stored form, "640X480_60".
 */
#include "timingtext.h"

#include <cstring>

bool IsTimingTitle(const char* i_pszTitle)
{
    // Case matters: "Output timing" matches, "Output Timing" does not.
    return std::strstr(i_pszTitle, "timing") != nullptr;
}

void TimingToExported(std::string* io_pstrText)
{
    for (char& c : *io_pstrText) {
        if (c == '_')
            c = '@';
        else if (c == 'X')
            c = 'x';
    }
    io_pstrText->append("Hz");
}

void TimingToStored(std::string* io_pstrText)
{
    // Text already in stored form has no "Hz" and passes through unchanged.
    size_t pos = io_pstrText->find("Hz");
    if (pos != std::string::npos)
        io_pstrText->erase(pos);
    for (char& c : *io_pstrText) {
        if (c == '@')
            c = '_';
        else if (c == 'x')
            c = 'X';
    }
}
