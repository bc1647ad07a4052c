// Test helper: a private temporary folder, removed with its files afterwards.
#ifndef TESTS_SUPPORT_TEMPDIR_H
#define TESTS_SUPPORT_TEMPDIR_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Makes a uniquely named folder under /tmp when constructed and deletes it with its contents when
// destroyed. File() only joins a name onto that path and creates nothing, while the static Read
// and Write take a full path.
class CTempDir
{
public:
    CTempDir()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char szTemplate[] = "/tmp/kivtestXXXXXX";
        char* psz = mkdtemp(szTemplate);
        m_strPath = psz != nullptr ? psz : "";
    }
    ~CTempDir()
    {
        if (!m_strPath.empty())
            std::system(("rm -rf '" + m_strPath + "'").c_str());
    }
    std::string File(const std::string& i_strName) const { return m_strPath + "/" + i_strName; }
    const std::string& Path() const { return m_strPath; }

    static std::string Read(const std::string& i_strPath)
    {
        std::ifstream in(i_strPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Write(const std::string& i_strPath, const std::string& i_strText)
    {
        std::ofstream(i_strPath, std::ios::binary) << i_strText;
    }

private:
    std::string m_strPath;
};

#endif
