// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "featureset.h"

#include <KXmlGuiWindow>

#include <QHash>

#include <QStringList>

class KActionCollection;
class KSelectAction;
class KToggleAction;
class QAction;
class QLabel;

//! The main window's shell: menu bar, actions, status-bar label; the controller derives from it.
//! Every action lives in the window's action collection under its menu name, so users can change
//! its shortcut and scripts can trigger it (org.kde.KMainWindow on the window's D-Bus path).
class KZemvikInterface : public KXmlGuiWindow
{
    Q_OBJECT
public:
    explicit KZemvikInterface(QWidget *parent = nullptr);
    ~KZemvikInterface() override;

    //! Builds the status label, the menus and the standard actions; once.
    bool initInterface();

    KActionCollection *actions() const;
    QAction *action(const QString &name) const;
    KSelectAction *selectAction(const QString &name) const;
    KToggleAction *toggleAction(const QString &name) const;
    QLabel *statusLabel() const;

    //! Signed out: the session actions are off and only the settings stay usable among them.
    //! An action of a feature this program has not wired stays off in both states.
    void setSignedInMenus(bool signedIn);
    bool isSignedInMenus() const;
    //! The feature an action belongs to; actions without one always work.
    static QHash<QString, FeatureSet::Feature> actionFeatures();
    //! The names of the actions that only work while signed in.
    static QStringList sessionActionNames();

public Q_SLOTS:
    void slotSetGroupList(const QStringList &names);
    void slotUpdateStatusText(const QString &text);
    virtual void slotChangeStatusNumber(int status);
    //! Hides the window while a tray is there to bring it back; otherwise minimises it.
    void slotMenuHide();
    void slotAppClose();
    void slotOpenFileBox();
    void slotGoTirnHome();
    void slotGoMvHome();
    void slotGoTirnDotCom();
    void slotZemvikUsage();
    void slotGoZemvikMiniKivra();
    void slotGoHotTip();
    void slotFAQ();
    //! The 단축키 설정 dialog over every action of the window.
    void slotConfigureShortcuts();

    //! Window size and position as stored (group "General").
    virtual void readWindowProperties();
    void saveWindowProperties();

private:
    QAction *addAction(const QString &name, const QString &text, const QKeySequence &shortcut = QKeySequence());
    KSelectAction *addSelectAction(const QString &name, const QString &text, const QStringList &items);

    void applyFeatures();

    KActionCollection *m_pActions = nullptr;
    QLabel *m_pStatusLabel = nullptr;
    bool m_bBuilt = false;
    bool m_bSignedIn = false;
};
