// Any text into the mix-board controller's reply processing. The consumed
// length never exceeds the text, nothing is read past it (AddressSanitizer),
// and the text cut into two reads at any point gives exactly the elements
// it gives in one piece, none twice.
//
// Input: two bytes choose the cut, the rest is the board's text (NUL bytes
// become blanks, as the controller's receive step makes them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/mixcontroller.h"

#include "../fuzzruntime.h"

namespace {
class CFuzzController : public CMixController
{
public:
    CFuzzController() : CMixController("128.0.0.1", 6666) {}
    ~CFuzzController() override = default;
    std::vector<std::string> m_vecElements;

protected:
    void HandleElement(const tinyxml2::XMLElement* i_pElement) override
    {
        m_vecElements.push_back(i_pElement->Name());
        // The version file is a fixed path of the appliance: not written here.
        if (strcmp(i_pElement->Name(), "FBSuppress") == 0)
            CMixController::HandleElement(i_pElement);
    }
};

// Processes i_strText as the receive buffer would hold it; returns the
// consumed length. An exact-size heap copy lets the sanitizer see any read
// past the NUL.
UInt32 Process(CFuzzController& io_objController, const std::string& i_strText)
{
    char* pszText = static_cast<char*>(malloc(i_strText.size() + 1));
    memcpy(pszText, i_strText.data(), i_strText.size());
    pszText[i_strText.size()] = '\0';
    UInt32 u32Consumed = io_objController.ProcessReceivedXml(pszText);
    free(pszText);
    if (u32Consumed > i_strText.size())
        abort();
    return u32Consumed;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The runtime without task threads: this harness calls the controller,
    // whose time-outs never fire meanwhile.
    StartRuntimeWithoutTaskThreads();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_nSize)
{
    if (i_nSize < 2 || i_nSize > 8194)
        return 0;
    std::string strText(reinterpret_cast<const char*>(i_pu8Data) + 2, i_nSize - 2);
    for (char& ch : strText) {
        if (ch == '\0')
            ch = ' ';
    }
    size_t nCut = ((i_pu8Data[0] << 8) | i_pu8Data[1]) % (strText.size() + 1);

    CFuzzController* pWhole = new CFuzzController;
    Process(*pWhole, strText);

    CFuzzController* pCut = new CFuzzController;
    UInt32 u32First = Process(*pCut, strText.substr(0, nCut));
    Process(*pCut, strText.substr(u32First));
    if (pCut->m_vecElements != pWhole->m_vecElements)
        abort();
    delete pWhole;
    delete pCut;
    return 0;
}
