// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Linked into every test program: before main() runs, the process gets a fresh home and XDG
// directories of its own, so tests run in parallel never read, lock or delete each other's files
// (QStandardPaths' test mode alone puts every test under the same ~/.qttest).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
//! A temporary home for this process, removed when it ends normally.
class IsolatedHome
{
public:
    IsolatedHome()
        : m_owner(getpid())
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/kzemvik-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "test environment: cannot create %s: %s\n", pattern.c_str(), std::strerror(errno));
            std::abort();
        }
        m_root = pattern;
        setenv("HOME", m_root.c_str(), 1);
        // No test starts the real message viewer beside the client.
        setenv("KZEMVIK_MESSAGEBOX", "", 1);
        set("XDG_CONFIG_HOME", m_root + "/.config");
        set("XDG_DATA_HOME", m_root + "/.local/share");
        set("XDG_STATE_HOME", m_root + "/.local/state");
        set("XDG_CACHE_HOME", m_root + "/.cache");
        // Qt insists on a private runtime directory.
        set("XDG_RUNTIME_DIR", m_root + "/runtime", 0700);
    }
    ~IsolatedHome()
    {
        // A forked child that never reached exec() must not take the parent's files with it.
        if (getpid() == m_owner) {
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }
    IsolatedHome(const IsolatedHome &) = delete;
    IsolatedHome &operator=(const IsolatedHome &) = delete;

private:
    static void set(const char *name, const std::string &dir, mode_t mode = 0755)
    {
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        chmod(dir.c_str(), mode);
        setenv(name, dir.c_str(), 1);
    }

    std::string m_root;
    pid_t m_owner;
};

const IsolatedHome s_home;
}
