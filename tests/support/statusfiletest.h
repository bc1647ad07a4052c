// Test helpers for the status files a program replaces whole (SaveFile,
// baselib/safesave.h), which the management daemon reads at any moment: a
// reader that opened the file before a save must keep its whole old text
// while the path names the new file, and a save that fails must leave the
// old text and be logged. The read-only case needs a private mount
// namespace: a sandboxed host's.
#ifndef TESTS_SUPPORT_STATUSFILETEST_H
#define TESTS_SUPPORT_STATUSFILETEST_H

#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

// The whole text of the file under the path ("<none>" when it cannot be
// opened).
inline std::string StatusFileText(const char* i_pszPath)
{
    int s32Fd = open(i_pszPath, O_RDONLY | O_CLOEXEC);
    if (s32Fd < 0)
        return "<none>";
    std::string strText;
    char aBuf[4096];
    ssize_t n;
    while ((n = read(s32Fd, aBuf, sizeof aBuf)) > 0)
        strText.append(aBuf, static_cast<size_t>(n));
    close(s32Fd);
    return strText;
}

// One save's set-up: the path holds i_strOld, written in place, and a
// reader holds it open; with i_bReadOnly the file is bound read-only over
// itself as well, so that opening it for writing fails (EROFS) and so does
// a rename over it (EBUSY), until the object goes.
class CStatusFileCase
{
public:
    CStatusFileCase(const char* i_pszPath, const std::string& i_strOld, bool i_bReadOnly) : m_strPath(i_pszPath)
    {
        int s32Fd = open(i_pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (s32Fd >= 0) {
            m_bOk = write(s32Fd, i_strOld.data(), i_strOld.size()) == static_cast<ssize_t>(i_strOld.size());
            close(s32Fd);
        }
        m_s32Fd = open(i_pszPath, O_RDONLY | O_CLOEXEC);
        m_bOk = m_bOk && m_s32Fd >= 0;
        if (m_bOk && i_bReadOnly) {
            m_bBound = syscall(SYS_mount, i_pszPath, i_pszPath, nullptr, MS_BIND, nullptr) == 0;
            m_bOk = m_bBound &&
                    syscall(SYS_mount, nullptr, i_pszPath, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        }
    }
    ~CStatusFileCase()
    {
        if (m_bBound)
            syscall(SYS_umount2, m_strPath.c_str(), MNT_DETACH);
        if (m_s32Fd >= 0)
            close(m_s32Fd);
    }
    CStatusFileCase(const CStatusFileCase&) = delete;
    CStatusFileCase& operator=(const CStatusFileCase&) = delete;
    bool Ok() const { return m_bOk; }
    // What the reader's descriptor, opened before the save, reads from its
    // start now.
    std::string HeldText() const
    {
        std::string strText;
        char aBuf[4096];
        ssize_t n;
        off_t at = 0;
        while ((n = pread(m_s32Fd, aBuf, sizeof aBuf, at)) > 0) {
            strText.append(aBuf, static_cast<size_t>(n));
            at += n;
        }
        return strText;
    }

private:
    std::string m_strPath;
    int m_s32Fd = -1;
    bool m_bBound = false;
    bool m_bOk = false;
};

#endif
