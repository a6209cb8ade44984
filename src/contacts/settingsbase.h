// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <KConfigSkeleton>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

//! The hand-written part of the settings, beneath the class generated from kzemvik.kcfg: the file
//! itself (kzemvikrc, mode 0600, written at every change) and the keys a .kcfg cannot describe.
//! Callers use Settings, which inherits all of this.
class SettingsBase : public KConfigSkeleton
{
    Q_OBJECT
public:
    //! The application configuration; the file is created with mode 0600 and kept so.
    static KSharedConfigPtr config();
    //! Forgets everything read so far; the next use reads the file again (tests switch directories).
    static void reset();

    // Group "Config_Service": deployment values, edited in the file and read afresh at every use.
    static QString dispatchHost();
    static int dispatchPort();
    static QString webHost();
    static QString portalHost();
    static QString mavreloHost();
    static QString serviceDomain();
    static QString mavreloDomain();

    // Group "Config_Connection": "Proxy_Port" has two defaults, so it is read here.
    //! As the connection reads it: 1080 for SOCKS types, 6588 otherwise.
    static int proxyPort();
    //! As the preference dialog shows it: 0 when nothing is stored.
    static int storedProxyPort();
    static void setProxyPort(int port);
    //! Forgets the stored port, so the connection takes the type's usual one.
    static void clearProxyPort();
    static void setProxy(int type, const QString &server, int port, const QString &id, const QString &password);

    // Group "Login".
    static void setLogin(const QString &id, const QString &domain, const QString &password);

    // Group "General": main window geometry, with no default; invalid size / no position when never stored.
    static QSize mainWindowSize();
    static bool hasMainWindowPosition();
    static QPoint mainWindowPosition();
    static void setMainWindowGeometry(const QSize &size, const QPoint &position);

    // Group "Config_General".
    //! downPath(), but a directory that does not exist is replaced by home, which is written back.
    static QString checkedDownPath();

    // Group "BuddyListTree": one key per group ID, or "online" / "offline".
    static QString onlineTreeKey();
    static QString offlineTreeKey();
    static bool groupOpen(const QString &key);
    static void setGroupOpen(const QString &key, bool open);
    //! Open or close many headers with one write of the file.
    static void setGroupsOpen(const QStringList &keys, bool open);

    // Group "Sound", by event.
    enum SoundEvent { FriendConnect, ReceiveMemo, FileTransferDone, Login, ChatRequest, MiniKivraNew };
    //! Where the shipped sounds are, with a trailing slash.
    static QString soundDirectory();
    static bool soundEnabled(SoundEvent event);
    static QString soundFile(SoundEvent event);
    static void setSound(SoundEvent event, bool enabled, const QString &file);

    // Group "Config_Privacy".
    static void setPrivacy(bool onlyPermitChat, bool onlyFriendMemo, bool allowOther);

    // Groups "Profile_<user ID>": written for the message viewer and tools, never read back here.
    static void setProfilePaths(const QString &userId, const QString &memoPath, const QString &chatPath);
    static void setProfileNick(const QString &userId, const QString &nick);

    //! "굴림" 10 pt, the default of every text font.
    static QFont defaultFont();

protected:
    //! The generated class passes the file name of the .kcfg.
    explicit SettingsBase(const QString &configName);
    //! Once the first reading is done, every change a generated setter makes is written at once.
    void usrRead() override;

private Q_SLOTS:
    //! Writes the key whose change signal called; the key is written also when it holds its default.
    void persist();

private:
    QHash<int, KConfigSkeletonItem *> m_itemBySignal;
};
