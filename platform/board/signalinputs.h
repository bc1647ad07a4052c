// The board's inputs that carry a video source, each named in the board file
// as "signal.NAME" with a scenario text (CSignalScenario). simctl sets them;
// the receiver chip models read them at each register access, so a change
// made by any process shows at the chip's next access. Add a board's inputs
// to the table in signalinputs.cpp.
#ifndef PLATFORM_BOARD_SIGNALINPUTS_H
#define PLATFORM_BOARD_SIGNALINPUTS_H

#include <string>
#include <vector>

#include "signalscenario.h"

class CBoardFile;

class CSignalInputs
{
public:
    struct T_Input {
        const char* pszName; // "hdmi1"
        CSignalScenario::E_Kind eKind;
        const char* pszWhat;
    };

    static const std::vector<T_Input>& All();
    static const T_Input* Find(const std::string& i_strName);
    // The board-file input holding the scenario: "signal.hdmi1".
    static std::string BoardName(const T_Input& i_stInput);

    // The receiver whose usual timings the board's scenarios name: the lite
    // encoder's ADV7441 on a board of kind "encoderlite", else the ADV7844.
    static CSignalScenario::E_Receiver Receiver(CBoardFile& io_objBoard);
    // The scenario text as stored ("none" when unset).
    static std::string Text(CBoardFile& io_objBoard, const T_Input& i_stInput);
    // The signal now on the input; "none" when unset or when the stored text
    // does not parse (it was put there by hand).
    static CSignalScenario::T_Signal Get(CBoardFile& io_objBoard, const T_Input& i_stInput);
    // True once any input has been given a scenario ("none" included): the
    // board's receivers then feed the media stand-in's capture and audio
    // inputs.
    static bool AnySet(CBoardFile& io_objBoard);
    // Checks and stores a scenario; false with a message, nothing changed.
    static bool Set(CBoardFile& io_objBoard, const T_Input& i_stInput, const std::string& i_strText,
                    std::string& o_strError);
};

#endif
