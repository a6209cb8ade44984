// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class KStatusNotifierItem;
class KZemvikInterface;
class QAction;

//! The tray icon: own status picture and the short menu of the main window's actions.
class SystemTrayWidget : public QObject
{
    Q_OBJECT
public:
    explicit SystemTrayWidget(KZemvikInterface *window);

    //! Builds the menu from the window's actions and the controller's own login action.
    void buildMenu(QAction *loginAction);
    //! Shows the picture of the given name ("main_list_state_...").
    void setPicture(const QString &name);
    QString pictureName() const;
    KStatusNotifierItem *item() const;

    //! Shows a state (letter "O" ... "F") in picture and tooltip; auto-away shows "A" this way
    //! while the account keeps its own letter.
    void showStatus(const QString &letter);
    //! The unread memos, in the tooltip; 0 says nothing about memos.
    void setUnreadMemoCount(int count);
    int unreadMemoCount() const;
    //! Where the icon was last clicked on the screen; null until the tray told us.
    QPoint iconPosition() const;

    //! The picture name for an own status letter.
    static QString pictureForStatus(char status);
    //! True when a tray is there to show the icon (a status notifier host or an old-style
    //! tray): only then may the window hide without a way back.
    static bool isHostAvailable();

public Q_SLOTS:
    void slotStatusChanged();

Q_SIGNALS:
    //! The tray's own quit entry was chosen.
    void quitSelected();
    //! The tray told where its icon is (a click on it); popups anchor there.
    void iconPositionKnown(const QPoint &position);

private:
    void updateToolTip();
    void rememberPosition(const QPoint &position);

    KZemvikInterface *m_pWindow;
    KStatusNotifierItem *m_pItem;
    QString m_picture;
    QString m_statusLabel;
    int m_unreadMemos = 0;
    QPoint m_iconPosition;
};
