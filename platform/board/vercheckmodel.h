// The board's "/dev/vercheck": every read of a descriptor opened on it
// returns the board's current 4-byte word in native byte order, at any
// offset and as often as asked. The word is not 0 while a VGA input is
// present: by default it follows "signal.vga" on the board (VGA_PRESENT
// while the input carries a signal, 0 without); "simctl vercheck WORD" fixes
// it and "simctl vercheck auto" makes it follow the signal again (board
// input "vercheck"). A read of fewer than 4 bytes is refused with EINVAL, as
// the driver copies the whole word or nothing.
#ifndef PLATFORM_BOARD_VERCHECKMODEL_H
#define PLATFORM_BOARD_VERCHECKMODEL_H

#include <string>

#include "devicemodel.h"
#include "platformtypes.h"

class CBoardFile;

class CVercheckModel : public IDeviceModel
{
public:
    static const char* const PATH;  // "/dev/vercheck"
    static const char* const INPUT; // board input holding a fixed word
    static const UInt32 VGA_PRESENT = 1;

    static CVercheckModel& Instance();

    // The word a read returns now.
    static UInt32 Word(CBoardFile& io_objBoard);
    // Fixes the word ("auto" or a number, as simctl takes them); false for
    // any other text.
    static bool SetWord(CBoardFile& io_objBoard, const std::string& i_strWord);
    // "auto" or the fixed word.
    static std::string Setting(CBoardFile& io_objBoard);

    int Ioctl(int i_s32Fd, unsigned long i_u32Request, void* io_pArg) override;
    bool AnswersReads() const override { return true; }
    long Read(int i_s32Fd, void* o_pBuf, unsigned long i_u32Count) override;

private:
    CVercheckModel() = default;
};

#endif
