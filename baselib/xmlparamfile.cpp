#include "baselib/xmlparamfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/safesave.h"
#include "baselib/stringparser.h"

using namespace tinyxml2;

namespace {

const char* const kEmptyDocument = "<CONFIGURATION></CONFIGURATION>";
const char* const kRoot = "CONFIGURATION";
const char* const kParam = "PARAM";
const char* const kName = "NAME";
const char* const kType = "TYPE";

// First PARAM of the section and every following sibling element, until one
// whose NAME equals i_pszName.
XMLElement* FindParam(XMLElement* i_pSection, const char* i_pszName)
{
    for (XMLElement* p = i_pSection->FirstChildElement(kParam); p != nullptr; p = p->NextSiblingElement()) {
        const char* pszName = p->Attribute(kName);
        if (pszName != nullptr && std::strcmp(pszName, i_pszName) == 0)
            return p;
    }
    return nullptr;
}

} // namespace

CXmlParamFile::CXmlParamFile(const char* i_pszPath) : m_objDoc(true, PRESERVE_WHITESPACE), m_s32Fd(-1)
{
    SafeStrNCpy(m_szPath, i_pszPath != nullptr ? i_pszPath : "", sizeof m_szPath);
    m_objDoc.Parse(kEmptyDocument);
}

CXmlParamFile::~CXmlParamFile()
{
    if (m_s32Fd >= 0)
        close(m_s32Fd);
}

SInt32 CXmlParamFile::Load()
{
    // A second load keeps the lock this object already holds; the order is
    // checked all the same, as if the lock were taken here.
    CheckFileLockOrder();
    int s32OpenErr = 0;
    if (m_s32Fd < 0) {
        m_s32Fd = LockFile(m_szPath);
        if (m_s32Fd >= 0)
            RemoveSaveLeftovers(m_szPath);
        else
            s32OpenErr = errno;
    }

    XMLError eErr = XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    bool bUnopened = false;
    if (m_s32Fd >= 0) {
        // Read through the locked descriptor: it is the file the lock guards.
        int s32Dup = fcntl(m_s32Fd, F_DUPFD_CLOEXEC, 0);
        FILE* pFile = s32Dup >= 0 ? fdopen(s32Dup, "r") : nullptr;
        if (pFile != nullptr) {
            eErr = m_objDoc.LoadFile(pFile);
            fclose(pFile);
        } else {
            s32OpenErr = errno;
            bUnopened = true;
            if (s32Dup >= 0)
                close(s32Dup);
        }
    } else {
        eErr = LoadXmlFile(m_szPath, &m_objDoc);
        // Not there at all is an empty file; there but not to be opened
        // (no permission, no descriptor left, a folder) is not.
        struct stat stFile;
        bUnopened = (eErr == XML_ERROR_FILE_NOT_FOUND || eErr == XML_ERROR_FILE_COULD_NOT_BE_OPENED ||
                     eErr == XML_ERROR_FILE_READ_ERROR) &&
                    (stat(m_szPath, &stFile) == 0 || (errno != ENOENT && errno != ENOTDIR));
    }
    m_bParseFailed = eErr != XML_SUCCESS && eErr != XML_ERROR_EMPTY_DOCUMENT && eErr != XML_ERROR_FILE_NOT_FOUND &&
                     eErr != XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    // Taken as empty, its settings would be replaced by the defaults at the
    // next save.
    m_strLoadFailure.clear();
    if (bUnopened) {
        m_strLoadFailure = strerror(s32OpenErr != 0 ? s32OpenErr : EIO);
        LOG_ERROR("load %s failed: %s", m_szPath, m_strLoadFailure.c_str());
        m_bParseFailed = TRUE;
        m_objDoc.Clear();
        m_objDoc.Parse(kEmptyDocument);
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    }
    if (eErr != XML_SUCCESS) {
        if (m_bParseFailed)
            m_strLoadFailure = m_objDoc.ErrorStr();
        m_objDoc.Clear();
        return m_objDoc.Parse(kEmptyDocument);
    }
    // Text outside every element holds no setting. The parser keeps it only
    // when a stray end tag follows (and drops the rest of the file there);
    // printed at the end of the saved file it would make that unreadable.
    for (XMLNode* pNode = m_objDoc.FirstChild(); pNode != nullptr;) {
        XMLNode* pNext = pNode->NextSibling();
        if (pNode->ToText() != nullptr)
            m_objDoc.DeleteChild(pNode);
        pNode = pNext;
    }
    return 0;
}

SInt32 CXmlParamFile::Save()
{
    // Checked whether the lock is taken here or already held.
    CheckFileLockOrder();
    // The file is replaced only by text that loads again: a document the
    // library prints but cannot read back would lose every setting at the
    // next load.
    XMLPrinter objPrinter(nullptr, false);
    m_objDoc.Print(&objPrinter);
    {
        XMLDocument objCheck(true, PRESERVE_WHITESPACE);
        if (objCheck.Parse(objPrinter.CStr(), static_cast<size_t>(objPrinter.CStrSize() - 1)) != XML_SUCCESS) {
            LOG_ERROR("save %s refused, the document would not load again: %s", m_szPath, objCheck.ErrorStr());
            return XML_ERROR_PARSING;
        }
    }

    // Saved under the file's lock: taken for this save when the object does
    // not hold it yet, kept (on the new file) when it does.
    bool bHeld = m_s32Fd >= 0;
    int s32Lock = bHeld ? m_s32Fd : LockFile(m_szPath);
    if (s32Lock < 0)
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    if (!bHeld)
        RemoveSaveLeftovers(m_szPath);
    SInt32 s32New = -1;
    SInt32 s32Err =
        SaveLocked(m_szPath, s32Lock, objPrinter.CStr(), static_cast<size_t>(objPrinter.CStrSize() - 1), &s32New);
    if (s32Err != 0) {
        if (!bHeld)
            close(s32Lock);
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    }
    close(s32Lock);
    if (bHeld)
        m_s32Fd = s32New;
    else
        close(s32New);
    return XML_SUCCESS;
}

Bool CXmlParamFile::GetParam(const char* i_pszSection, const char* i_pszName, char* o_pszValue, UInt32 i_u32Size)
{
    XMLElement* pRoot = m_objDoc.FirstChildElement(kRoot);
    XMLElement* pSection = pRoot != nullptr ? pRoot->FirstChildElement(i_pszSection) : nullptr;
    XMLElement* pParam = pSection != nullptr ? FindParam(pSection, i_pszName) : nullptr;
    if (pParam == nullptr)
        return FALSE;
    const char* pszText = pParam->GetText();
    if (pszText == nullptr)
        return FALSE;
    size_t len = std::strlen(pszText);
    if (len >= i_u32Size)
        return FALSE;
    std::memcpy(o_pszValue, pszText, len + 1);
    return TRUE;
}

Bool CXmlParamFile::SetParam(const char* i_pszSection, const char* i_pszName, const char* i_pszType,
                             const char* i_pszValue)
{
    XMLElement* pRoot = m_objDoc.FirstChildElement(kRoot);
    if (pRoot == nullptr) {
        pRoot = m_objDoc.NewElement(kRoot);
        if (pRoot == nullptr)
            return FALSE;
        m_objDoc.InsertEndChild(pRoot);
    }
    XMLElement* pSection = pRoot->FirstChildElement(i_pszSection);
    if (pSection == nullptr) {
        pSection = m_objDoc.NewElement(i_pszSection);
        if (pSection == nullptr)
            return FALSE;
        pRoot->InsertEndChild(pSection);
    }
    XMLElement* pParam = FindParam(pSection, i_pszName);
    if (pParam == nullptr) {
        pParam = m_objDoc.NewElement(kParam);
        if (pParam == nullptr)
            return FALSE;
        pSection->InsertEndChild(pParam);
        pParam->SetAttribute(kName, i_pszName);
    }
    pParam->SetAttribute(kType, i_pszType);

    XMLNode* pFirst = pParam->FirstChild();
    if (pFirst != nullptr && pFirst->ToText() != nullptr) {
        XMLText* pText = pFirst->ToText();
        pText->SetValue(i_pszValue);
        // Written as escaped text: a CDATA section ends at the first "]]>"
        // of the value, and the saved file would no longer parse.
        pText->SetCData(false);
        // Text right behind it (the rest of a value split by CDATA) would
        // join the new value when the file is read again.
        while (pText->NextSibling() != nullptr && pText->NextSibling()->ToText() != nullptr)
            pParam->DeleteChild(pText->NextSibling());
    } else {
        // A value goes in as text; an element child is never renamed to it.
        XMLText* pText = m_objDoc.NewText(i_pszValue);
        if (pFirst != nullptr)
            pParam->InsertFirstChild(pText);
        else
            pParam->InsertEndChild(pText);
    }
    return TRUE;
}

Bool CXmlParamFile::DeleteParam(const char* i_pszSection, const char* i_pszName)
{
    XMLElement* pRoot = m_objDoc.FirstChildElement(kRoot);
    XMLElement* pSection = pRoot != nullptr ? pRoot->FirstChildElement(i_pszSection) : nullptr;
    if (pSection == nullptr)
        return FALSE;
    XMLElement* pParam = FindParam(pSection, i_pszName);
    if (pParam != nullptr)
        pSection->DeleteChild(pParam);
    return TRUE;
}

void CXmlParamFile::PrintParams()
{
    XMLElement* pRoot = m_objDoc.FirstChildElement(kRoot);
    if (pRoot == nullptr)
        return;
    for (XMLElement* pSection = pRoot->FirstChildElement(); pSection != nullptr;
         pSection = pSection->NextSiblingElement()) {
        puts(pSection->Name());
        for (XMLElement* p = pSection->FirstChildElement(kParam); p != nullptr; p = p->NextSiblingElement(kParam)) {
            const char* pszName = p->Attribute(kName);
            if (pszName == nullptr)
                continue;
            const char* pszText = p->GetText();
            printf("    %s %s\n", pszName, pszText != nullptr ? pszText : "");
        }
    }
}

void CXmlParamFile::Clear()
{
    m_objDoc.Clear();
    m_objDoc.Parse(kEmptyDocument);
}

const char* GetXmlErrorStr(SInt32 i_s32Error)
{
    // By the meaning of the library's error names, whatever their numbers are
    // in the installed version.
    switch (i_s32Error) {
    case XML_SUCCESS: return "XML ok";
    case XML_NO_ATTRIBUTE: return "XML no attribute";
    case XML_WRONG_ATTRIBUTE_TYPE: return "XML wrong attribute type";
    case XML_ERROR_FILE_NOT_FOUND: return "XML file not found";
    case XML_ERROR_FILE_COULD_NOT_BE_OPENED: return "XML file could not be opened";
    case XML_ERROR_FILE_READ_ERROR: return "XML file read error";
    case XML_ERROR_PARSING_ELEMENT: return "XML parsing element failed";
    case XML_ERROR_PARSING_ATTRIBUTE: return "XML parsing attribute failed";
    case XML_ERROR_PARSING_TEXT: return "XML parsing text failed";
    case XML_ERROR_PARSING_CDATA: return "XML parsing CDATA failed";
    case XML_ERROR_PARSING_COMMENT: return "XML parsing comment failed";
    case XML_ERROR_PARSING_DECLARATION: return "XML parsing declaration failed";
    case XML_ERROR_PARSING_UNKNOWN: return "XML parsing unknown failed";
    case XML_ERROR_EMPTY_DOCUMENT: return "XML empty document";
    case XML_ERROR_MISMATCHED_ELEMENT: return "XML mismatched element";
    case XML_ERROR_PARSING: return "XML parsing failed";
    case XML_CAN_NOT_CONVERT_TEXT: return "XML can not convert text";
    case XML_NO_TEXT_NODE: return "XML no text node";
    default: return "XML unknown error";
    }
}

tinyxml2::XMLError LoadXmlFile(const char* i_pszPath, tinyxml2::XMLDocument* o_pDoc)
{
    FILE* pFile = fopen(i_pszPath, "rbe");
    if (pFile == nullptr)
        return errno == ENOENT ? XML_ERROR_FILE_NOT_FOUND : XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    XMLError eErr = o_pDoc->LoadFile(pFile);
    fclose(pFile);
    return eErr;
}
