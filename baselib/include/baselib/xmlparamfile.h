// CXmlParamFile: typed access to the XML settings and status files
// (CONFIGURATION / <section> / PARAM NAME=".." TYPE="string" with the value as
// text). An object holds an exclusive flock on its file from Load until it is
// destroyed, so programs and tools never read or write one file at once.
#ifndef BASELIB_XMLPARAMFILE_H
#define BASELIB_XMLPARAMFILE_H

#include <string>

#include <tinyxml2.h>

#include "baselib/ostypes.h"

class CXmlParamFile
{
public:
    explicit CXmlParamFile(const char* i_pszPath);
    ~CXmlParamFile();
    CXmlParamFile(const CXmlParamFile&) = delete;
    CXmlParamFile& operator=(const CXmlParamFile&) = delete;

    // Opens (creating) and locks the file, waiting for another holder, then
    // parses it. A missing or malformed file gives the empty document; text
    // outside every element is dropped. Returns 0, or the parse result of
    // the empty document; a file that exists but cannot be opened (EACCES,
    // EMFILE, a folder) gives the empty document and
    // XML_ERROR_FILE_COULD_NOT_BE_OPENED.
    SInt32 Load();
    // True when the last Load found text in the file that did not parse, or
    // could not open a file that exists (a missing or empty file is no
    // failure). Load still gives the empty document then; a caller that
    // would save, or refresh settings from it, checks this first so that a
    // damaged file never turns into defaults.
    Bool ParseFailed() const { return m_bParseFailed; }
    // Why the last Load failed (ParseFailed): the parser's words with the
    // line, or why a file that exists could not be opened; empty otherwise.
    const std::string& LoadFailure() const { return m_strLoadFailure; }
    // Writes the document (indented) to a temporary file in the same folder,
    // syncs it and renames it over the path, so the file is always either the
    // old or the new text. A document whose printed text would not load
    // again is not written (XML_ERROR_PARSING). Returns a tinyxml2 error
    // code, 0 on success.
    SInt32 Save();

    // Copies the value of the first PARAM named i_pszName into o_pszValue
    // when it has text shorter than i_u32Size.
    Bool GetParam(const char* i_pszSection, const char* i_pszName, char* o_pszValue, UInt32 i_u32Size);
    // Creates or replaces the value (and TYPE) of the first PARAM named i_pszName.
    Bool SetParam(const char* i_pszSection, const char* i_pszName, const char* i_pszType, const char* i_pszValue);
    // Removes the first PARAM named i_pszName; false only without root or section.
    Bool DeleteParam(const char* i_pszSection, const char* i_pszName);
    void PrintParams();
    // Empties the document (the file changes only on Save).
    void Clear();

protected:
    char m_szPath[256];
    tinyxml2::XMLDocument m_objDoc;
    SInt32 m_s32Fd;
    Bool m_bParseFailed = FALSE;
    std::string m_strLoadFailure;
};

// Parses the file at i_pszPath into o_pDoc through a close-on-exec descriptor
// (tinyxml2's own open sets no close-on-exec): XML_ERROR_FILE_NOT_FOUND when
// it is not there, XML_ERROR_FILE_COULD_NOT_BE_OPENED when it cannot be
// opened, else the parse result.
tinyxml2::XMLError LoadXmlFile(const char* i_pszPath, tinyxml2::XMLDocument* o_pDoc);

// Log text of a tinyxml2 error code.
const char* GetXmlErrorStr(SInt32 i_s32Error);

#endif
