// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "privatefiles.h"
#include "protocol_debug.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool tighten(const QByteArray &path, mode_t mode)
{
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0) {
        return errno == ENOENT;
    }
    if (S_ISLNK(info.st_mode)) {
        return true; // never follow a link somewhere else to change its target
    }
    if ((info.st_mode & 07777) == mode) {
        return true;
    }
    if (::chmod(path.constData(), mode) != 0) {
        qCWarning(KZEMVIK_PROTOCOL) << "cannot make" << path << "private:" << std::strerror(errno);
        return false;
    }
    return true;
}
}

namespace PrivateFiles
{
bool ensureDirectory(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return false;
    }
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    struct stat info = {};
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & S_ISVTX)) {
        // A shared directory such as /tmp: what is ours inside it is private, the directory is not ours.
        qCWarning(KZEMVIK_PROTOCOL) << name << "is shared with others; only the files in it are made private";
        return false;
    }
    return tighten(name, S_IRWXU);
}

bool ensureFile(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // Created private from the start: there is no moment in which others could open it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno != ELOOP) {
        qCWarning(KZEMVIK_PROTOCOL) << "cannot create" << name << ":" << std::strerror(errno);
        return false;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    bool ok = tighten(name, S_IRUSR | S_IWUSR);
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        ok = tighten(name + suffix, S_IRUSR | S_IWUSR) && ok;
    }
    return ok;
}
}
