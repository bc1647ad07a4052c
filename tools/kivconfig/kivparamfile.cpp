#include "kivparamfile.h"

#include <cstring>

using namespace tinyxml2;

Bool CKivParamFile::GetParamText(const char* i_pszSection, const char* i_pszName, const char** o_ppszText)
{
    XMLElement* pSection = nullptr;
    if (XMLElement* pRoot = m_objDoc.FirstChildElement("CONFIGURATION"))
        pSection = pRoot->FirstChildElement(i_pszSection);
    if (pSection == nullptr)
        return FALSE;
    // The same PARAM the base class's GetParam and SetParam pick: the first
    // PARAM and the elements after it, first NAME match.
    for (XMLElement* pParam = pSection->FirstChildElement("PARAM"); pParam; pParam = pParam->NextSiblingElement()) {
        const char* pszName = pParam->Attribute("NAME");
        if (pszName == nullptr || std::strcmp(pszName, i_pszName) != 0)
            continue;
        const char* pszText = pParam->GetText();
        if (pszText == nullptr)
            return FALSE;
        *o_ppszText = pszText;
        return TRUE;
    }
    return FALSE;
}
