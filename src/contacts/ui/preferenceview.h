// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "preference.h"

namespace Ui
{
class PreferenceMvPage;
}

//! The preference dialog of a portal account: a ninth page links a Mavrelo account and sets
//! what the personal page shows and announces.
class PreferenceView : public Preference
{
    Q_OBJECT
public:
    explicit PreferenceView(QWidget *parent = nullptr);
    ~PreferenceView() override;

    //! The link as the sign-in answer tells it.
    void setLink(bool linked, const QString &mavreloId);
    bool isLinked() const;
    QString linkedId() const;

    void loadSettings() override;
    void showLinkPage() override;

public Q_SLOTS:
    //! "연동하기" asks the service to link; "연동해제" asks first, then unlinks.
    void slotMvSync();
    //! The service's answer to a link request.
    void slotMvSyncAuthError(bool failed);
    //! The link is gone: the page and its four settings go back to their defaults.
    void slotMvCanceled();
    void slotFindIDPassword();
    void slotTirnDotComGaIb();
    void slotWhatMiniKivra();

Q_SIGNALS:
    //! Link with this ID and password; both empty: unlink.
    void mvSync(const QString &id, const QString &password);
    //! A changed personal-page setting for the service ("mavrelo_open_mode=B", ...).
    void updateMvInfo(const QString &text);

protected:
    void apply() override;

private:
    void showLinkState();
    void setLinkedLook(bool linked);

    Ui::PreferenceMvPage *m_pPage;
    bool m_linked = false;
    QString m_linkedId;
};
