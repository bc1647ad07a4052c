// Fuzzes the parameter and status files as the programs use them: an
// arbitrary file is loaded, every key of the parameter table is read, some
// keys are set, the file is saved and loaded again. What must hold:
// - every buffer of the table stays terminated within its size;
// - a value read into a buffer of exactly its length fails, one byte more
//   succeeds (no write past either);
// - after set + save + load every set value reads back as set, and every
//   value that was readable before and not set reads back unchanged;
// - a write-back load stores every default so that the next load reads it.
// The value set first is the input's own first bytes, so the fuzzer chooses
// both the file and what is written into it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "baselib/paramtable.h"
#include "baselib/xmlinfofile.h"
#include "baselib/xmlparamfile.h"

namespace {

std::string s_strDir, s_strPath;

// The folder holds only the file and, after an interrupted save, its
// temporary copies.
void RemoveTempDir()
{
    std::string strCommand = "rm -rf '" + s_strDir + "'";
    if (std::system(strCommand.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", s_strDir.c_str());
}

void Check(bool i_bOk, const char* i_pszWhat, const std::string& i_strDetail = std::string())
{
    if (!i_bOk) {
        std::fprintf(stderr, "check failed: %s %s\n", i_pszWhat, i_strDetail.c_str());
        std::abort();
    }
}

// Values that need escaping, keep blanks or end a CDATA section.
const char* const kTrickyValues[] = {
    "a&b<c>\"d'e", " lead", "trail ", "in  side", "]]>", "x]]>y", "&amp;", "1920_1080;", "\xc3\xa9t\xc3\xa9",
};

bool WriteFile(const std::string& i_strPath, const uint8_t* i_pData, size_t i_uSize)
{
    std::FILE* pFile = std::fopen(i_strPath.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    bool bOk = std::fwrite(i_pData, 1, i_uSize, pFile) == i_uSize;
    return std::fclose(pFile) == 0 && bOk;
}

// The value of one key, or "" with o_bFound false.
std::string Read(CXmlParamFile* i_pFile, const stParamItem& i_objRow, bool* o_bFound)
{
    std::vector<char> vecBuf(4096, '\0');
    *o_bFound = i_pFile->GetParam(i_objRow.pszSection, i_objRow.pszKey, vecBuf.data(), vecBuf.size()) == TRUE;
    return *o_bFound ? std::string(vecBuf.data()) : std::string();
}

// A value of length L goes into L + 1 bytes and not into L; buffers of
// exactly that size on the heap, so a write past them is caught.
void CheckSizeRule(CXmlParamFile* i_pFile, const stParamItem& i_objRow, const std::string& i_strValue)
{
    size_t uLen = i_strValue.size();
    std::vector<char> vecFit(uLen + 1, 'x');
    Check(i_pFile->GetParam(i_objRow.pszSection, i_objRow.pszKey, vecFit.data(), uLen + 1) == TRUE, "fit",
          i_objRow.pszKey);
    Check(std::string(vecFit.data()) == i_strValue, "fit value", i_objRow.pszKey);
    if (uLen == 0)
        return;
    std::vector<char> vecShort(uLen, 'x');
    Check(i_pFile->GetParam(i_objRow.pszSection, i_objRow.pszKey, vecShort.data(), uLen) == FALSE, "too short",
          i_objRow.pszKey);
}

// What a value must read back as after a save and a load: text that is
// stored empty reads as missing.
bool ExpectReadable(const std::string& i_strValue)
{
    return !i_strValue.empty();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strDir = std::string(pszTmp != nullptr && *pszTmp != '\0' ? pszTmp : "/tmp") + "/fuzzxmlXXXXXX";
    if (mkdtemp(&strDir[0]) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    s_strDir = strDir;
    s_strPath = strDir + "/param.xml";
    std::atexit(RemoveTempDir);
    // PrintParams and the loaders talk on stdout.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    if (i_uSize > 65536)
        return 0;
    unlink(s_strPath.c_str());
    Check(WriteFile(s_strPath, i_pData, i_uSize), "write input");

    // The values to set: the input's first bytes (up to a NUL or line end,
    // as a value text can carry), then the fixed tricky ones.
    std::vector<std::string> vecSet;
    {
        size_t u = 0;
        while (u < i_uSize && u < 200 && i_pData[u] != 0 && i_pData[u] != '\r')
            ++u;
        vecSet.emplace_back(reinterpret_cast<const char*>(i_pData), u);
        for (const char* psz : kTrickyValues)
            vecSet.emplace_back(psz);
    }

    std::vector<std::string> vecBefore(PARAM_COUNT);
    std::vector<bool> vecFound(PARAM_COUNT);
    {
        // The status files use the same class under another name.
        CXmlInfoFile objFile(s_strPath.c_str());
        Check(objFile.Load() == 0, "load");
        load_all_params(&objFile, FALSE);
        for (int i = 0; i < PARAM_COUNT; ++i) {
            const stParamItem& objRow = g_aParams[i];
            Check(strnlen(objRow.pszBuffer, objRow.u32Size) < objRow.u32Size, "buffer terminated", objRow.pszKey);
            bool bFound = false;
            vecBefore[i] = Read(&objFile, objRow, &bFound);
            vecFound[i] = bFound;
            if (bFound) {
                CheckSizeRule(&objFile, objRow, vecBefore[i]);
                if (vecBefore[i].size() < objRow.u32Size)
                    Check(vecBefore[i] == objRow.pszBuffer, "loaded value", objRow.pszKey);
            }
            if (!bFound || vecBefore[i].size() >= objRow.u32Size)
                Check(std::strcmp(objRow.pszBuffer, GetParamDefault(&objRow)) == 0, "default", objRow.pszKey);
        }
        load_param(&objFile, "CHANNEL_1", "source_type");
        load_param(&objFile, "CHANNEL_2", "source_type");
        load_param(&objFile, "CHANNEL_1", "no_such_key");
        load_param(&objFile, nullptr, nullptr);
        objFile.PrintParams();
        // A save syncs the file and its folder, the slow part of a run: only
        // files that carry at least one key of the table go on to it.
        bool bAnyFound = false;
        for (bool bFound : vecFound)
            bAnyFound = bAnyFound || bFound;
        if (!bAnyFound)
            return 0;

        // Set the values to keys spread over the table, then save.
        for (size_t u = 0; u < vecSet.size(); ++u) {
            const stParamItem& objRow = g_aParams[(u * 17) % PARAM_COUNT];
            Check(objFile.SetParam(objRow.pszSection, objRow.pszKey, "string", vecSet[u].c_str()) == TRUE, "set",
                  objRow.pszKey);
        }
        Check(objFile.Save() == 0, "save");
    }

    {
        CXmlParamFile objFile(s_strPath.c_str());
        Check(objFile.Load() == 0, "reload");
        std::vector<bool> vecWasSet(PARAM_COUNT);
        for (size_t u = 0; u < vecSet.size(); ++u) {
            int i = static_cast<int>((u * 17) % PARAM_COUNT);
            vecWasSet[i] = true;
            bool bFound = false;
            std::string strValue = Read(&objFile, g_aParams[i], &bFound);
            Check(bFound == ExpectReadable(vecSet[u]), "set value readable", g_aParams[i].pszKey);
            Check(!bFound || strValue == vecSet[u], "set value kept",
                  std::string(g_aParams[i].pszKey) + " <" + vecSet[u] + "> read <" + strValue + ">");
        }
        for (int i = 0; i < PARAM_COUNT; ++i) {
            // A text that the library decodes to nothing (it stops at a
            // broken character reference) is saved as no text, and what
            // followed it in the element may read as the value then.
            if (vecWasSet[i] || !vecFound[i] || !ExpectReadable(vecBefore[i]))
                continue;
            bool bFound = false;
            std::string strValue = Read(&objFile, g_aParams[i], &bFound);
            Check(bFound && strValue == vecBefore[i], "other value kept",
                  std::string(g_aParams[i].pszKey) + " <" + vecBefore[i] + "> read <" + strValue + ">");
        }

        // Start-up of a program: unusable values become defaults, stored.
        load_all_params(&objFile, TRUE);
    }
    {
        CXmlParamFile objFile(s_strPath.c_str());
        Check(objFile.Load() == 0, "load after write-back");
        for (const stParamItem& objRow : g_aParams) {
            std::string strBuffer = objRow.pszBuffer;
            bool bFound = false;
            std::string strValue = Read(&objFile, objRow, &bFound);
            if (ExpectReadable(strBuffer))
                Check(bFound && strValue == strBuffer, "written back", objRow.pszKey);
        }
    }
    return 0;
}
