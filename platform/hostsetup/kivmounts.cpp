// kivmounts: makes the mounts of a host start (scripts/kivhost) in one
// process, in the order given, stopping at the first that fails. A process
// per mount was most of what a host start cost.
//
// Standard input holds records of four fields, each ended by a NUL byte:
// type, source, target, options. The options are mount(8)'s as far as a
// host start uses them: "bind" (the type is then ignored), "defaults",
// "X-mount.mkdir" (the target directory is made first, with its parents);
// every other option goes to the file system.
//
// Exit status: 0 when every mount was made, 1 when one failed (said on the
// error output), 2 for a malformed record.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {
struct T_Mount {
    std::string strType;
    std::string strSource;
    std::string strTarget;
    std::string strOptions;
};

// mkdir -p with mode 0755 for what is made.
bool MakeDirs(const std::string& i_strPath)
{
    for (size_t u = 1; u <= i_strPath.size(); ++u) {
        if (u != i_strPath.size() && i_strPath[u] != '/')
            continue;
        std::string strPart = i_strPath.substr(0, u);
        if (mkdir(strPart.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat stInfo;
    return stat(i_strPath.c_str(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
}

int MountOne(const T_Mount& i_stMount)
{
    unsigned long u64Flags = 0;
    bool bMakeDir = false;
    std::string strData;
    std::stringstream objOptions(i_stMount.strOptions);
    std::string strOption;
    while (std::getline(objOptions, strOption, ',')) {
        if (strOption == "bind")
            u64Flags |= MS_BIND;
        else if (strOption == "X-mount.mkdir")
            bMakeDir = true;
        else if (!strOption.empty() && strOption != "defaults")
            strData += (strData.empty() ? "" : ",") + strOption;
    }
    if (bMakeDir && !MakeDirs(i_stMount.strTarget)) {
        std::cerr << "kivmounts: cannot create " << i_stMount.strTarget << ": " << strerror(errno) << "\n";
        return 1;
    }
    const char* pszType = (u64Flags & MS_BIND) != 0 ? nullptr : i_stMount.strType.c_str();
    if (mount(i_stMount.strSource.c_str(), i_stMount.strTarget.c_str(), pszType, u64Flags,
              strData.empty() ? nullptr : strData.c_str()) != 0) {
        std::cerr << "kivmounts: cannot mount " << i_stMount.strType << " " << i_stMount.strSource << " on "
                  << i_stMount.strTarget << ": " << strerror(errno) << "\n";
        return 1;
    }
    return 0;
}
} // namespace

int main()
{
    std::vector<std::string> vecFields;
    std::string strField;
    while (std::getline(std::cin, strField, '\0'))
        vecFields.push_back(strField);
    if (vecFields.size() % 4 != 0) {
        std::cerr << "kivmounts: records of four NUL-ended fields expected, got " << vecFields.size() << " fields\n";
        return 2;
    }
    for (size_t u = 0; u < vecFields.size(); u += 4) {
        T_Mount stMount = {vecFields[u], vecFields[u + 1], vecFields[u + 2], vecFields[u + 3]};
        if (stMount.strTarget.empty() || stMount.strTarget[0] != '/') {
            std::cerr << "kivmounts: the target must be an absolute path: '" << stMount.strTarget << "'\n";
            return 2;
        }
        if (MountOne(stMount) != 0)
            return 1;
    }
    return 0;
}
