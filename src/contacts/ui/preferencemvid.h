// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "preference.h"

namespace Ui
{
class PreferenceTirnPage;
}

//! The preference dialog of a Mavrelo account: a ninth page links a portal ID.
class PreferenceMvID : public Preference
{
    Q_OBJECT
public:
    explicit PreferenceMvID(QWidget *parent = nullptr);
    ~PreferenceMvID() override;

    //! The link as the sign-in answer tells it; the ID is a full portal ID.
    void setLink(bool linked, const QString &portalId);
    bool isLinked() const;
    QString linkedId() const;

    void loadSettings() override;
    void showLinkPage() override;

public Q_SLOTS:
    void slotTirnSync();
    void slotFindIDPassword();
    void slotTirnDotComGaIb();
    void slotMvSyncAuthError(bool failed);
    //! Nothing to undo here: this page keeps no settings of the link.
    void slotMvCanceled();

Q_SIGNALS:
    //! Link this portal ID (name@domain) with its password.
    void tirnSync(const QString &id, const QString &password);
    void tirnSyncCancel();

private:
    void showLinkState();
    void setLinkedLook(bool linked);

    Ui::PreferenceTirnPage *m_pPage;
    bool m_linked = false;
    QString m_linkedId;
    QString m_previousId; //!< the link before the pending request, kept if it fails
};
