// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QSet>

//! The features that are wired in this program. A menu entry, button or tray entry that belongs to
//! a feature is enabled only when that feature is here, so nothing offered is dead.
class FeatureSet : public QObject
{
    Q_OBJECT
public:
    enum Feature {
        Memos, //!< writing, reading and storing memos
        FileTransfer, //!< sending and receiving files
        BuddyEdits, //!< buddy and group management, own nickname
        Preferences, //!< the preference dialog
        Profile, //!< own and buddies' profile pages, privacy, the sister-service link
        MessageViewer, //!< the archive program "messagebox"
        WebPages, //!< the service's web pages (help, home, SMS)
    };
    Q_ENUM(Feature)

    static FeatureSet *instance();

    bool has(Feature feature) const;
    static bool available(Feature feature);
    //! Called by whoever wires the feature (a router, the main window).
    void provide(Feature feature);
    //! Tests start from nothing.
    void reset();

Q_SIGNALS:
    void changed();

private:
    explicit FeatureSet(QObject *parent = nullptr);
    QSet<int> m_features;
};
