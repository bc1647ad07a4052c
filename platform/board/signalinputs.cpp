/*
 * Ties the fixed table of video inputs to scenario texts kept in the board file. Writing parses a
 * text before storing it, and reading parses the stored text again, so no resolved numbers are
 * held here and a changed text shows at the next call. Both directions pass the receiver picked
 * from the board's kind, so one analogue text can resolve to different numbers on different
 * boards.
 */
#include "signalinputs.h"

#include "boardfile.h"

const std::vector<CSignalInputs::T_Input>& CSignalInputs::All()
{
    static const std::vector<T_Input> s_vecInputs = {
        {"hdmi1", CSignalScenario::KIND_DIGITAL, "HDMI input 1 (first receiver, port 0; lite encoder: port A)"},
        {"hdmi2", CSignalScenario::KIND_DIGITAL, "HDMI input 2 (first receiver, port 1; lite encoder: port B)"},
        {"hdmi3", CSignalScenario::KIND_DIGITAL, "HDMI input 3 (first receiver, port 2)"},
        {"hdmi4", CSignalScenario::KIND_DIGITAL, "HDMI input 4 (first receiver, port 3)"},
        {"hdmi5", CSignalScenario::KIND_DIGITAL, "HDMI input 5 (second receiver, port 4)"},
        {"hdmi6", CSignalScenario::KIND_DIGITAL, "HDMI input 6 (second receiver, port 5)"},
        {"dp", CSignalScenario::KIND_DIGITAL, "DisplayPort input (second receiver, port 6)"},
        {"hdbt", CSignalScenario::KIND_DIGITAL, "HDBaseT input (second receiver, port 7)"},
        {"vga", CSignalScenario::KIND_ANALOGUE, "VGA input (first receiver's analogue input)"},
        {"ypbpr", CSignalScenario::KIND_YPBPR, "YPbPr input (lite encoder)"},
        {"cvbs", CSignalScenario::KIND_CVBS, "composite input (lite encoder)"},
    };
    return s_vecInputs;
}

// The match is exact and case-sensitive; an unknown name gives null. The pointer leads into the
// static table, so it stays valid until the program ends and must not be deleted.
const CSignalInputs::T_Input* CSignalInputs::Find(const std::string& i_strName)
{
    for (const T_Input& in : All()) {
        if (i_strName == in.pszName)
            return &in;
    }
    return nullptr;
}

std::string CSignalInputs::BoardName(const T_Input& i_stInput)
{
    return std::string("signal.") + i_stInput.pszName;
}

std::string CSignalInputs::Text(CBoardFile& io_objBoard, const T_Input& i_stInput)
{
    std::string strText;
    if (!io_objBoard.GetInput(BoardName(i_stInput), strText) || strText.empty())
        return "none";
    return strText;
}

CSignalScenario::E_Receiver CSignalInputs::Receiver(CBoardFile& io_objBoard)
{
    return io_objBoard.Kind() == "encoderlite" ? CSignalScenario::RECEIVER_ADV7441 : CSignalScenario::RECEIVER_ADV7844;
}

CSignalScenario::T_Signal CSignalInputs::Get(CBoardFile& io_objBoard, const T_Input& i_stInput)
{
    CSignalScenario::T_Signal stSignal;
    std::string strText, strError;
    // An input absent from the board file skips the parse and keeps the default signal, whose
    // bPresent is false.
    if (io_objBoard.GetInput(BoardName(i_stInput), strText) &&
        !CSignalScenario::Parse(i_stInput.eKind, strText, stSignal, strError, Receiver(io_objBoard)))
        stSignal = CSignalScenario::T_Signal();
    return stSignal;
}

bool CSignalInputs::AnySet(CBoardFile& io_objBoard)
{
    for (const auto& in : io_objBoard.Inputs()) {
        // A name shorter than the prefix compares unequal, so it needs no length check.
        if (in.first.compare(0, 7, "signal.") == 0)
            return true;
    }
    return false;
}

bool CSignalInputs::Set(CBoardFile& io_objBoard, const T_Input& i_stInput, const std::string& i_strText,
                        std::string& o_strError)
{
    CSignalScenario::T_Signal stSignal;
    // The parsed numbers serve as a check; what gets stored is the text, which Get() resolves
    // afresh.
    if (!CSignalScenario::Parse(i_stInput.eKind, i_strText, stSignal, o_strError, Receiver(io_objBoard)))
        return false;
    // "none" is stored too: the board keeps having signal inputs.
    if (!io_objBoard.SetInput(BoardName(i_stInput), stSignal.bPresent ? i_strText : "none")) {
        o_strError = "scenario too long for the board file";
        return false;
    }
    return true;
}
