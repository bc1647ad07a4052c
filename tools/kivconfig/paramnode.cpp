/*
 * Keeps the settings as a tree of linked nodes and walks it to read or write the parameter file
 * and to export or import XML. In a walk, a node with an attribute handles one setting, a node
 * with a matrix handles the input choice, and the others pass the call to their children in
 * sibling order. Nodes own their children but not their attributes or matrices. The path part of
 * an ID is fixed at creation, so the order of building decides it.
 */
#include "paramnode.h"

#include <cstring>
#include <string>

#include "baselib/fatalcheck.h"

#include "kivglobals.h"
#include "kivparamfile.h"
#include "matrixattr.h"
#include "paramattr.h"
#include "paramconvert.h"
#include "timingtext.h"

using namespace tinyxml2;

namespace {

// The selected input of the matrix is stored under this key.
const char* const kSourceSelectKey = "source_select";

// Appends <i_pszName>i_pszText</i_pszName> to io_pParent; an empty text
// still gives the element a (empty) text so that it reads back as "".
XMLElement* AppendTextElement(XMLNode* io_pParent, const char* i_pszName, const char* i_pszText)
{
    XMLElement* pElement = io_pParent->GetDocument()->NewElement(i_pszName);
    pElement->SetText(i_pszText);
    io_pParent->InsertEndChild(pElement);
    return pElement;
}

const char* TextOrEmpty(const XMLElement* i_pElement)
{
    // GetText gives nullptr for an element with nothing inside.
    const char* pszText = i_pElement->GetText();
    return pszText != nullptr ? pszText : "";
}

} // namespace

char GetIDChar(UInt32 i_u32ModuleCnt)
{
    // One character per level keeps each level at a fixed place in the ID: 9 gives '9', 10 gives
    // 'A' and 35 gives 'Z'.
    KIV_ASSERT(i_u32ModuleCnt <= 9 + 26);
    return i_u32ModuleCnt <= 9 ? static_cast<char>('0' + i_u32ModuleCnt) : static_cast<char>('A' + i_u32ModuleCnt - 10);
}

CParamNode::CParamNode()
    : m_pPrev(nullptr), m_pNext(nullptr), m_pParent(nullptr), m_pFirstChild(nullptr), m_pLastChild(nullptr),
      m_pszTitle("config"), m_pAttr(nullptr), m_pMatrix(nullptr), m_u32Depth(0), m_u32Index(0)
{
    // With no path to inherit, the root's first child becomes "M0".
    m_szID[0] = '\0';
}

CParamNode::CParamNode(CParamNode* i_pParent, const char* i_pszTitle, UInt32 i_u32Index)
    : m_pPrev(nullptr), m_pNext(nullptr), m_pParent(i_pParent), m_pFirstChild(nullptr), m_pLastChild(nullptr),
      m_pszTitle(i_pszTitle), m_pAttr(nullptr), m_pMatrix(nullptr), m_u32Depth(i_pParent->m_u32Depth + 1),
      m_u32Index(i_u32Index)
{
    // Kind letter, then the parent's path characters, then our own.
    KIV_ASSERT(m_u32Depth + 1 < sizeof m_szID);
    // Skips the parent's kind letter: under "M02", the child with index 1 becomes "M021".
    const char* pszParentPath = i_pParent->m_szID[0] != '\0' ? i_pParent->m_szID + 1 : "";
    size_t len = std::strlen(pszParentPath);
    // Letter, path and terminator take depth + 2 bytes, so depth 30 fills the 32 bytes of m_szID.
    m_szID[0] = 'M';
    std::memcpy(m_szID + 1, pszParentPath, len);
    m_szID[len + 1] = GetIDChar(i_u32Index);
    m_szID[len + 2] = '\0';
}

CParamNode::~CParamNode()
{
    ReleaseChildren();
}

CParamNode* CParamNode::GetOrAddChild(const char* i_pszTitle)
{
    for (CParamNode* p = m_pFirstChild; p != nullptr; p = p->m_pNext) {
        if (std::strcmp(p->m_pszTitle, i_pszTitle) == 0)
            return p;
    }
    // After a removal the indices keep their gaps: a new child never takes
    // the ID of one that existed.
    UInt32 u32Index = m_pLastChild != nullptr ? m_pLastChild->m_u32Index + 1 : 0;
    // The index follows the last child's, not the number of children: with 0, 1 and 2 present and
    // 1 removed, the next is 3, where a count would give 2 a second time.
    CParamNode* pChild = new CParamNode(this, i_pszTitle, u32Index);
    pChild->m_pPrev = m_pLastChild;
    if (m_pLastChild != nullptr)
        m_pLastChild->m_pNext = pChild;
    else
        m_pFirstChild = pChild;
    m_pLastChild = pChild;
    return pChild;
}

void CParamNode::ReleaseChildren()
{
    CParamNode* p = m_pFirstChild;
    while (p != nullptr) {
        // Read before the delete, which frees p and its own subtree.
        CParamNode* pNext = p->m_pNext;
        delete p;
        p = pNext;
    }
    m_pFirstChild = m_pLastChild = nullptr;
}

void CParamNode::RemoveChild(CParamNode* i_pChild)
{
    KIV_ASSERT(i_pChild != nullptr && i_pChild->m_pParent == this);
    if (i_pChild->m_pPrev != nullptr)
        i_pChild->m_pPrev->m_pNext = i_pChild->m_pNext;
    else
        m_pFirstChild = i_pChild->m_pNext;
    if (i_pChild->m_pNext != nullptr)
        i_pChild->m_pNext->m_pPrev = i_pChild->m_pPrev;
    else
        m_pLastChild = i_pChild->m_pPrev;
    // Both neighbours, or the ends of the list, bypass the child by now. Its destructor frees the
    // subtree; attributes stay, as CParam owns them.
    delete i_pChild;
}

void CParamNode::SetAttr(CParamAttr* i_pAttr)
{
    // The root's ID is empty, so writing a kind letter there would overwrite its terminator.
    KIV_ASSERT(m_u32Depth > 0);
    m_pAttr = i_pAttr;
    m_szID[0] = 'P';
}

void CParamNode::SetMatrix(CMatrixAttr* i_pMatrix)
{
    m_pMatrix = i_pMatrix;
}

void CParamNode::LoadFromParamFile(CKivParamFile* io_pFile)
{
    const char* pszText = nullptr;
    if (m_pAttr != nullptr) {
        // A missing key and an empty text both lead to the default. A text that does not convert
        // leaves the value as it was, and the file entry too.
        if (io_pFile->GetParamText(KIV_PARAM_SECTION, m_pAttr->m_pszKey, &pszText) && *pszText != '\0') {
            ConvertStr2Value(m_pAttr->m_eType, pszText, m_pAttr->m_pValue);
        } else {
            // The value already holds the default; the file gets it too.
            std::string strDefault = m_pAttr->m_pszDefault;
            if (IsTimingTitle(m_pszTitle))
                TimingToStored(&strDefault);
            // The table's text is written, converted only for timings: "1080P@60Hz" goes in as
            // "1080P_60", while a boolean default goes in as "true", which StrToBool reads as well
            // as "y".
            io_pFile->SetParam(KIV_PARAM_SECTION, m_pAttr->m_pszKey, g_AttrTypeStr[m_pAttr->m_eType],
                               strDefault.c_str());
        }
    } else if (m_pMatrix != nullptr) {
        if (io_pFile->GetParamText(KIV_PARAM_SECTION, kSourceSelectKey, &pszText) && *pszText != '\0') {
            m_pMatrix->m_strValue = pszText;
            // Input names are held in upper case here: "hdmi1" becomes "HDMI1".
            for (char& c : m_pMatrix->m_strValue) {
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            }
        } else {
            io_pFile->SetParam(KIV_PARAM_SECTION, kSourceSelectKey, g_AttrTypeStr[E_ATTR_STRING], "UNKNOWN");
        }
    } else {
        for (CParamNode* p = m_pFirstChild; p != nullptr; p = p->m_pNext)
            p->LoadFromParamFile(io_pFile);
    }
}

void CParamNode::SaveToParamFile(CXmlParamFile* io_pFile)
{
    if (m_pAttr != nullptr) {
        // Timings need no conversion, since the value is already held in the file's form.
        std::string strValue = ConvertValue2Str(m_pAttr->m_eType, m_pAttr->m_pValue, BOOL_TEXT_YES_NO);
        io_pFile->SetParam(KIV_PARAM_SECTION, m_pAttr->m_pszKey, g_AttrTypeStr[m_pAttr->m_eType], strValue.c_str());
    } else if (m_pMatrix != nullptr) {
        io_pFile->SetParam(KIV_PARAM_SECTION, kSourceSelectKey, g_AttrTypeStr[E_ATTR_STRING],
                           m_pMatrix->m_strValue.c_str());
    } else {
        for (CParamNode* p = m_pFirstChild; p != nullptr; p = p->m_pNext)
            p->SaveToParamFile(io_pFile);
    }
}

void CParamNode::ExportXml(XMLNode* io_pXml)
{
    if (m_pAttr != nullptr) {
        ExportParam(io_pXml);
    } else if (m_pMatrix != nullptr) {
        ExportMatrix(io_pXml);
    } else {
        XMLElement* pElement;
        // Only the root is handed the document. Its Config element has no ID, so FindModule looks
        // for it by name.
        if (io_pXml->ToDocument() != nullptr) {
            pElement = io_pXml->GetDocument()->NewElement("Config");
        } else {
            pElement = io_pXml->GetDocument()->NewElement("Module");
            pElement->SetAttribute("ID", m_szID);
            pElement->SetAttribute("MName", m_pszTitle);
        }
        io_pXml->InsertEndChild(pElement);
        for (CParamNode* p = m_pFirstChild; p != nullptr; p = p->m_pNext)
            p->ExportXml(pElement);
    }
}

void CParamNode::ExportParam(XMLNode* io_pXml) const
{
    // Without a Param in the file, a later import of it keeps the current value.
    if (!m_pAttr->m_bExport)
        return;
    // A new text: the stored value stays as the parameter file has it.
    std::string strValue = ConvertValue2Str(m_pAttr->m_eType, m_pAttr->m_pValue, BOOL_TEXT_ENABLE);
    if (IsTimingTitle(m_pszTitle))
        TimingToExported(&strValue);

    XMLElement* pParam = io_pXml->GetDocument()->NewElement("Param");
    io_pXml->InsertEndChild(pParam);
    // ImportParam matches on ID and reads Value; Name, Type, Range and Tail are not read back.
    AppendTextElement(pParam, "ID", m_szID);
    AppendTextElement(pParam, "Name", m_pszTitle);
    AppendTextElement(pParam, "Type", m_pAttr->m_pszType);
    AppendTextElement(pParam, "Range", m_pAttr->m_pszRange);
    AppendTextElement(pParam, "Value", strValue.c_str());
    AppendTextElement(pParam, "Tail", m_pAttr->m_pszTail);
}

void CParamNode::ExportMatrix(XMLNode* io_pXml) const
{
    XMLElement* pMatrix = io_pXml->GetDocument()->NewElement("Matrix");
    io_pXml->InsertEndChild(pMatrix);
    pMatrix->SetAttribute("Rows", m_pMatrix->m_u32Rows);
    pMatrix->SetAttribute("Columns", m_pMatrix->m_u32Columns);

    XMLElement* pAttr = pMatrix->GetDocument()->NewElement("Attr");
    pMatrix->InsertEndChild(pAttr);
    AppendTextElement(pAttr, "Corner", m_pMatrix->m_pszCorner);
    XMLElement* pRow = pAttr->GetDocument()->NewElement("Row");
    pAttr->InsertEndChild(pRow);
    AppendTextElement(pRow, "Value", "Output")->SetAttribute("Row", 1);
    XMLElement* pColumn = pAttr->GetDocument()->NewElement("Column");
    pAttr->InsertEndChild(pColumn);
    // Column numbers in the file start at 1, the vector at 0. AddMatrix takes the count from the
    // same list as the names, which keeps the index in range.
    for (UInt32 i = 0; i < m_pMatrix->m_u32Columns; ++i)
        AppendTextElement(pColumn, "Value", m_pMatrix->m_vecColumnNames[i])->SetAttribute("Column", i + 1);

    // Stored "HDMI1" is shown as the column name "HDMI 1".
    std::string strValue = m_pMatrix->m_strValue;
    // Puts one space before the first digit and stops, so "VGA12" would become "VGA 12", while
    // "DP" has no digit and stays. Starting at 1 keeps i - 1 in range.
    for (size_t i = 1; i < strValue.size(); ++i) {
        if (strValue[i] >= '0' && strValue[i] <= '9') {
            if (strValue[i - 1] != ' ')
                strValue.insert(i, 1, ' ');
            break;
        }
    }
    XMLElement* pData = pMatrix->GetDocument()->NewElement("Data");
    pMatrix->InsertEndChild(pData);
    AppendTextElement(pData, "Value", strValue.c_str())->SetAttribute("Row", 1);
}

void CParamNode::ImportXml(const XMLNode* i_pXml)
{
    // FindModule gives nullptr when the file lacks a group; everything below that group then keeps
    // its values.
    if (i_pXml == nullptr)
        return;
    if (m_pAttr != nullptr) {
        ImportParam(i_pXml);
    } else if (m_pMatrix != nullptr) {
        ImportMatrix(i_pXml);
    } else {
        const XMLElement* pElement = FindModule(i_pXml);
        for (CParamNode* p = m_pFirstChild; p != nullptr; p = p->m_pNext)
            p->ImportXml(pElement);
    }
}

const XMLElement* CParamNode::FindModule(const XMLNode* i_pXml) const
{
    if (i_pXml->ToDocument() != nullptr)
        return i_pXml->FirstChildElement("Config");
    for (const XMLElement* p = i_pXml->FirstChildElement("Module"); p != nullptr; p = p->NextSiblingElement()) {
        // An element without an ID names no group: skipped, never taken for
        // whichever group is looked for.
        const char* pszID = p->Attribute("ID");
        if (pszID != nullptr && std::strcmp(pszID, m_szID) == 0)
            return p;
    }
    return nullptr;
}

void CParamNode::ImportParam(const XMLNode* i_pXml)
{
    const XMLElement* pTaken = nullptr;
    for (const XMLElement* p = i_pXml->FirstChildElement("Param"); p != nullptr; p = p->NextSiblingElement("Param")) {
        // A Param without an ID is skipped: taking it would write its value
        // into every setting of the group.
        const XMLElement* pID = p->FirstChildElement("ID");
        const char* pszID = pID != nullptr ? pID->GetText() : nullptr;
        if (pszID != nullptr && std::strcmp(pszID, m_szID) == 0) {
            pTaken = p;
            break;
        }
    }
    if (pTaken == nullptr)
        return;
    const XMLElement* pValue = pTaken->FirstChildElement("Value");
    if (pValue == nullptr)
        return;
    // An empty text clears a string, while a boolean or number keeps its value.
    ConvertStr2Value(m_pAttr->m_eType, TextOrEmpty(pValue), m_pAttr->m_pValue);
    // The line above stored the text as exported; "1920x1080@60Hz" becomes "1920X1080_60" here.
    if (IsTimingTitle(m_pszTitle) && m_pAttr->m_eType == E_ATTR_STRING)
        TimingToStored(static_cast<std::string*>(m_pAttr->m_pValue));
    // Bits add up over the whole walk, so several settings with the same event set it once.
    g_eEvents |= m_pAttr->m_u32Events;
}

void CParamNode::ImportMatrix(const XMLNode* i_pXml)
{
    // Follows Matrix, Data and Value in turn; if one is missing, the selection and the events stay
    // unchanged.
    const XMLElement* pValue = i_pXml->FirstChildElement("Matrix");
    pValue = pValue != nullptr ? pValue->FirstChildElement("Data") : nullptr;
    pValue = pValue != nullptr ? pValue->FirstChildElement("Value") : nullptr;
    if (pValue == nullptr)
        return;
    // The column name "HDMI 1" is stored as "HDMI1".
    std::string strValue = TextOrEmpty(pValue);
    // Only the first space goes, the counterpart of the one ExportMatrix inserts; "DP" has none
    // and stays.
    size_t pos = strValue.find(' ');
    if (pos != std::string::npos)
        strValue.erase(pos, 1);
    m_pMatrix->m_strValue = strValue;
    g_eEvents |= EVENT_RESELECT;
}
