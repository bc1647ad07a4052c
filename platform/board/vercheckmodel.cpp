/*
 * Answers reads of the device with a word worked out anew from the board's inputs each time, so no
 * copy is kept here. SetWord stores a checked setting, Word parses it again on every read, and
 * "auto" is simply the absence of that input.
 */
#include "vercheckmodel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "boardfile.h"
#include "signalinputs.h"

const char* const CVercheckModel::PATH = "/dev/vercheck";
const char* const CVercheckModel::INPUT = "vercheck";

namespace {
bool ParseWord(const std::string& i_strText, UInt32* o_pu32Word)
{
    // Empty text would otherwise parse as 0, and strtoull accepts a minus sign, wrapping the
    // value.
    if (i_strText.empty() || i_strText[0] == '-')
        return false;
    // strtoull leaves errno alone on success, so a stale error would refuse a good number.
    errno = 0;
    char* pEnd = nullptr;
    // Base 0 follows the prefix: "0x10" is 16, "010" is 8.
    unsigned long long u64 = strtoull(i_strText.c_str(), &pEnd, 0);
    if (errno != 0 || *pEnd != '\0' || u64 > 0xFFFFFFFFull)
        return false;
    *o_pu32Word = UInt32(u64);
    return true;
}
} // namespace

CVercheckModel& CVercheckModel::Instance()
{
    static CVercheckModel s_objModel;
    return s_objModel;
}

UInt32 CVercheckModel::Word(CBoardFile& io_objBoard)
{
    UInt32 u32Word = 0;
    std::string strSetting;
    // A stored text that does not parse falls back to the signal.
    if (io_objBoard.GetInput(INPUT, strSetting) && ParseWord(strSetting, &u32Word))
        return u32Word;
    const CSignalInputs::T_Input* pVga = CSignalInputs::Find("vga");
    return pVga && CSignalInputs::Get(io_objBoard, *pVga).bPresent ? VGA_PRESENT : 0;
}

bool CVercheckModel::SetWord(CBoardFile& io_objBoard, const std::string& i_strWord)
{
    if (i_strWord == "auto") {
        io_objBoard.RemoveInput(INPUT);
        return true;
    }
    UInt32 u32Word = 0;
    // The text is stored as typed, so Setting returns "0x10", not "16".
    return ParseWord(i_strWord, &u32Word) && io_objBoard.SetInput(INPUT, i_strWord);
}

std::string CVercheckModel::Setting(CBoardFile& io_objBoard)
{
    std::string strSetting;
    return io_objBoard.GetInput(INPUT, strSetting) ? strSetting : "auto";
}

int CVercheckModel::Ioctl(int, unsigned long, void*)
{
    errno = ENOTTY;
    return -1;
}

long CVercheckModel::Read(int, void* o_pBuf, unsigned long i_u32Count)
{
    if (i_u32Count < sizeof(UInt32)) {
        errno = EINVAL;
        return -1;
    }
    UInt32 u32Word = Word(CBoardFile::Instance());
    // The caller's buffer need not be aligned for a UInt32.
    memcpy(o_pBuf, &u32Word, sizeof(u32Word));
    return long(sizeof(u32Word));
}
