// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "settingsbase.h"
#include "settings.h"

#include <KConfigGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Shared default of the three web hosts of Config_Service: a loopback address with a port.
const QString s_localWeb = QStringLiteral("127.0.0.1:5080");

// The file that restrictConfigFile guards. It lies in the generic config directory that
// openPrivateConfig creates.
QString configPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc");
}

//! Passwords are stored in the file: it must never be readable by others, also not for a moment.
void restrictConfigFile()
{
    const QByteArray path = QFile::encodeName(configPath());
    // O_CREAT with owner-only mode means a missing file is created private before KConfig ever
    // writes to it. There is no O_TRUNC, so existing contents are kept.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // fchmod also narrows a file that already existed with wider bits, because the creation mode
    // only applies to new files. A failed open is silently ignored.
    if (fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
}

KSharedConfigPtr openPrivateConfig(const QString &name)
{
    // The directory must exist first; otherwise the open in restrictConfigFile fails and no
    // private file is prepared.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // Order matters: the file is made private before the handle is opened on it.
    restrictConfigFile();
    // No cascading: kdeglobals must not answer for our keys.
    KSharedConfigPtr config = KSharedConfig::openConfig(name, KConfig::SimpleConfig);
    // An earlier handle may still be alive somewhere; what counts is the file as it is now.
    config->reparseConfiguration();
    return config;
}

// Goes through Settings::config() on every call, so no group outlives a reset().
KConfigGroup group(const char *name)
{
    return Settings::config()->group(QLatin1String(name));
}

// sync() writes the group's pending entries. The mode is then narrowed to 0600 again in case the
// write left the file with other permission bits.
void commit(KConfigGroup &g)
{
    g.sync();
    restrictConfigFile();
}

//! The generated item names of the sound keys, in SettingsBase::SoundEvent order.
const char *const s_soundEvents[] = {"FriendConnect", "ReceiveMemo", "FileTransferDone", "Login", "ChatRequest", "MiniKivraNew"};

// Builds the item name from the prefix and the event, e.g. prefix "SoundOn" with ReceiveMemo gives
// "SoundOnReceiveMemo". The event indexes s_soundEvents directly, so the enum and the array must
// keep the same order and length.
KConfigSkeletonItem *soundItem(const char *prefix, SettingsBase::SoundEvent event)
{
    return Settings::self()->findItem(QLatin1String(prefix) + QLatin1String(s_soundEvents[event]));
}
}

// The file is opened privately before the skeleton base sees it. Every configChanged, which
// follows a skeleton save, reapplies the 0600 mode.
SettingsBase::SettingsBase(const QString &configName)
    : KConfigSkeleton(openPrivateConfig(configName))
{
    connect(this, &KCoreConfigSkeleton::configChanged, this, &restrictConfigFile);
}

// Runs on every read by the skeleton. A non-empty hash means the connections already exist, so
// later reads do not connect persist() a second time.
void SettingsBase::usrRead()
{
    if (!m_itemBySignal.isEmpty()) {
        return;
    }
    // Every generated key announces its change with "<name>Changed()"; each becomes a write of that key.
    const QMetaObject *meta = metaObject();
    // persist() is found on SettingsBase's own meta-object, while the signals come from
    // metaObject(), the generated subclass that declares them.
    const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("persist()"));
    const KConfigSkeletonItem::List all = items();
    for (KConfigSkeletonItem *item : all) {
        // An item named "useProxy", for example, is matched to the signal "useProxyChanged()".
        // Items without such a signal get no entry and are not written on change.
        const int index = meta->indexOfSignal(QByteArray(item->name().toLatin1() + "Changed()").constData());
        if (index >= 0) {
            // The signal index is the key that persist() later recovers through
            // senderSignalIndex().
            m_itemBySignal.insert(index, item);
            connect(this, meta->method(index), this, slot);
        }
    }
}

void SettingsBase::persist()
{
    // senderSignalIndex() gives the signal that invoked this slot, as registered in usrRead(). A
    // direct call or an unregistered signal finds no item, and nothing is written.
    KConfigSkeletonItem *item = m_itemBySignal.value(senderSignalIndex());
    if (!item) {
        return;
    }
    // Written by hand: the skeleton would drop a key that holds its default, and readers with
    // other defaults (or none) must still find the value.
    KConfigGroup g = config()->group(item->group());
    g.writeEntry(item->key(), item->property());
    commit(g);
    // The item now knows the stored value as loaded, so a later save() has nothing left to write.
    item->readConfig(config().data());
}

// Returns the handle held by the generated instance, the same one its items read and write.
KSharedConfigPtr SettingsBase::config()
{
    return Settings::self()->sharedConfig();
}

void SettingsBase::reset()
{
    // Deleting the generated instance takes its handle and cached item values with it.
    delete Settings::self();
}

QFont SettingsBase::defaultFont()
{
    return QFont(QStringLiteral("굴림"), 10);
}

// Config_Service

QString SettingsBase::dispatchHost()
{
    return group("Config_Service").readEntry("Dispatch_Host", QStringLiteral("127.0.0.1"));
}

int SettingsBase::dispatchPort()
{
    return group("Config_Service").readEntry("Dispatch_Port", 5004);
}

QString SettingsBase::webHost()
{
    return group("Config_Service").readEntry("Web_Host", s_localWeb);
}

QString SettingsBase::portalHost()
{
    return group("Config_Service").readEntry("Portal_Host", s_localWeb);
}

QString SettingsBase::mavreloHost()
{
    return group("Config_Service").readEntry("Mavrelo_Host", s_localWeb);
}

QString SettingsBase::serviceDomain()
{
    return group("Config_Service").readEntry("Service_Domain", QStringLiteral("zemvik.example"));
}

QString SettingsBase::mavreloDomain()
{
    return group("Config_Service").readEntry("Mavrelo_Domain", QStringLiteral("mavrelo.example"));
}

// Config_Connection

int SettingsBase::proxyPort()
{
    // The default depends on the stored type. Types 0 and 1 fall back to 1080 and any other type
    // to 6588, while a stored Proxy_Port always wins. For example, type 2 with no key gives 6588.
    const int type = Settings::proxyType();
    return group("Config_Connection").readEntry("Proxy_Port", (type == 0 || type == 1) ? 1080 : 6588);
}

int SettingsBase::storedProxyPort()
{
    // Same key with a default of 0, so a missing entry can be told apart from a stored port.
    return group("Config_Connection").readEntry("Proxy_Port", 0);
}

void SettingsBase::setProxyPort(int port)
{
    KConfigGroup g = group("Config_Connection");
    g.writeEntry("Proxy_Port", port);
    commit(g);
}

void SettingsBase::clearProxyPort()
{
    KConfigGroup g = group("Config_Connection");
    // The file is synced only when the key existed, so clearing twice does not rewrite it.
    if (g.hasKey("Proxy_Port")) {
        g.deleteEntry("Proxy_Port");
        commit(g);
    }
}

void SettingsBase::setProxy(int type, const QString &server, int port, const QString &id, const QString &password)
{
    // Generated setters whose item has a Changed signal are each written at once by persist(), so
    // these values reach the file one by one.
    Settings::setProxyType(type);
    Settings::setProxyServer(server);
    Settings::setProxyId(id);
    Settings::setProxyPassword(password);
    // The port goes through setProxyPort because it has no generated item. A port of 0 is written
    // as is; only clearProxyPort removes the key.
    setProxyPort(port);
}

// Login

void SettingsBase::setLogin(const QString &id, const QString &domain, const QString &password)
{
    Settings::setLoginId(id);
    Settings::setLoginDomain(domain);
    Settings::setLoginPassword(password);
}

// General

QSize SettingsBase::mainWindowSize()
{
    // The invalid QSize default lets callers detect a size that was never stored.
    return group("General").readEntry("Size", QSize());
}

bool SettingsBase::hasMainWindowPosition()
{
    // Presence is tested by key, because the default (0,0) is itself a valid position.
    return group("General").hasKey("Position");
}

QPoint SettingsBase::mainWindowPosition()
{
    return group("General").readEntry("Position", QPoint());
}

void SettingsBase::setMainWindowGeometry(const QSize &size, const QPoint &position)
{
    // Size and position are written together with a single sync.
    KConfigGroup g = group("General");
    g.writeEntry("Size", size);
    g.writeEntry("Position", position);
    commit(g);
}

// Config_General

QString SettingsBase::checkedDownPath()
{
    const QString path = Settings::downPath();
    // An empty path, or one that is not an existing directory, falls through. For example, a
    // stored path whose directory was removed makes this write the home path back and return it.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        return path;
    }
    Settings::setDownPath(QDir::homePath());
    return QDir::homePath();
}

// BuddyListTree

QString SettingsBase::onlineTreeKey()
{
    return QStringLiteral("online");
}

QString SettingsBase::offlineTreeKey()
{
    return QStringLiteral("offline");
}

bool SettingsBase::groupOpen(const QString &key)
{
    // A key never stored reads as true, so every group header starts open.
    return group("BuddyListTree").readEntry(key, true);
}

void SettingsBase::setGroupOpen(const QString &key, bool open)
{
    // A single key goes through the batch path, so both share one write.
    setGroupsOpen(QStringList{key}, open);
}

void SettingsBase::setGroupsOpen(const QStringList &keys, bool open)
{
    KConfigGroup g = group("BuddyListTree");
    for (const QString &key : keys) {
        g.writeEntry(key, open);
    }
    // One commit after the loop, so any number of keys costs a single file write.
    commit(g);
}

// Sound

QString SettingsBase::soundDirectory()
{
    // Installed data directories are searched first, then the source tree.
    QString dir = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kzemvik/sound/"), QStandardPaths::LocateDirectory);
    if (dir.isEmpty() && QFileInfo(QStringLiteral(KZEMVIK_SOURCE_SOUND_DIR)).isDir()) {
        // Run from the build tree: the sounds of the source tree.
        dir = QStringLiteral(KZEMVIK_SOURCE_SOUND_DIR);
    }
    if (dir.isEmpty()) {
        // Not installed (yet): name where an installation would put the sounds.
        const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        // The last standard location is used; /usr/share is only the fallback when none is known.
        dir = (roots.isEmpty() ? QStringLiteral("/usr/share") : roots.last()) + QStringLiteral("/kzemvik/sound/");
    }
    // The source-tree path may lack the slash; callers append a file name directly.
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
    }
    return dir;
}

bool SettingsBase::soundEnabled(SoundEvent event)
{
    // Reads the item's value in memory, not the file, so a setSound() shows at once.
    return soundItem("SoundOn", event)->property().toBool();
}

QString SettingsBase::soundFile(SoundEvent event)
{
    return soundItem("SoundFile", event)->property().toString();
}

void SettingsBase::setSound(SoundEvent event, bool enabled, const QString &file)
{
    // Goes through the items, not generated setters, so no Changed signal reaches persist(); the
    // values are written when the skeleton saves.
    soundItem("SoundOn", event)->setProperty(enabled);
    soundItem("SoundFile", event)->setProperty(file);
}

// Config_Privacy

void SettingsBase::setPrivacy(bool onlyPermitChat, bool onlyFriendMemo, bool allowOther)
{
    // Three separate setters, each of which may write the file on its own.
    Settings::setAllowOnlyPermitChat(onlyPermitChat);
    Settings::setAllowOnlyFriendMemo(onlyFriendMemo);
    Settings::setAllowOther(allowOther);
}

// Profile_<user ID>

void SettingsBase::setProfilePaths(const QString &userId, const QString &memoPath, const QString &chatPath)
{
    // The user ID is part of the group name, e.g. user "abc" gets group "Profile_abc", so each
    // user keeps their own paths.
    KConfigGroup g = Settings::config()->group(QStringLiteral("Profile_") + userId);
    g.writeEntry("MemoPath", memoPath);
    g.writeEntry("ChatPath", chatPath);
    commit(g);
}

void SettingsBase::setProfileNick(const QString &userId, const QString &nick)
{
    KConfigGroup g = Settings::config()->group(QStringLiteral("Profile_") + userId);
    g.writeEntry("Nick", nick);
    commit(g);
}
