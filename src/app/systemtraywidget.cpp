// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "systemtraywidget.h"

#include "account.h"
#include "kzemvikinterface.h"
#include "pics.h"
#include "status.h"

#include <KAboutData>
#include <KStatusNotifierItem>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

// The tray object is parented to the window, so it is destroyed together with it.
SystemTrayWidget::SystemTrayWidget(KZemvikInterface *window)
    : QObject(window)
    , m_pWindow(window)
    , m_pItem(new KStatusNotifierItem(QStringLiteral("kzemvik"), this))
{
    setObjectName(QStringLiteral("systemtraywidget"));
    // With the window associated, activating the item shows or hides the window through
    // KStatusNotifierItem itself.
    m_pItem->setAssociatedWidget(window);
    m_pItem->setCategory(KStatusNotifierItem::Communications);
    m_pItem->setStatus(KStatusNotifierItem::Active);
    m_pItem->setTitle(KAboutData::applicationData().displayName());
    m_pItem->setToolTipTitle(KAboutData::applicationData().displayName());
    // The icon shows "F" until the account reports its first status change.
    showStatus(QStringLiteral("F"));
    connect(CurrentAccount::instance(), &CurrentAccount::changedStatus, this, &SystemTrayWidget::slotStatusChanged);
    // The flag from the primary activation is ignored; only the click position is kept. The
    // secondary activation already carries a bare QPoint and connects directly.
    connect(m_pItem, &KStatusNotifierItem::activateRequested, this, [this](bool, const QPoint &position) {
        rememberPosition(position);
    });
    connect(m_pItem, &KStatusNotifierItem::secondaryActivateRequested, this, &SystemTrayWidget::rememberPosition);

    // The item's own quit ends the program at once; ours asks first when chats are open.
    if (QAction *quit = m_pItem->action(QStringLiteral("quit"))) {
        // disconnect() removes every connection of the item's quit action, including its default
        // handler. Triggering it then only emits quitSelected, and the receiver decides whether to
        // quit.
        quit->disconnect();
        connect(quit, &QAction::triggered, this, &SystemTrayWidget::quitSelected);
    }
}

KStatusNotifierItem *SystemTrayWidget::item() const
{
    return m_pItem;
}

// The menu items are added in this order. A name the window does not have is skipped without an
// error, and a null loginAction is left out.
void SystemTrayWidget::buildMenu(QAction *loginAction)
{
    QMenu *menu = m_pItem->contextMenu();
    const auto add = [this, menu](const char *name) {
        if (QAction *a = m_pWindow->action(QString::fromLatin1(name))) {
            menu->addAction(a);
        }
    };
    add("setup_menu");
    menu->addSeparator();
    add("Hide");
    add("alwaysTop");
    if (loginAction) {
        menu->addAction(loginAction);
    }
    add("logout_menu");
    menu->addSeparator();
    add("status");
}

QString SystemTrayWidget::pictureForStatus(char status)
{
    return Status::trayIcon(QString(QLatin1Char(status)));
}

void SystemTrayWidget::setPicture(const QString &name)
{
    m_picture = name;
    // The tray's own drawing of the state (22 px, 44 px for HiDPI), else the list's picture.
    QString file = Pics::path(QStringLiteral("tray/") + name + QStringLiteral(".png"));
    if (file.isEmpty()) {
        file = Pics::path(name + QStringLiteral(".png"));
    }
    if (!file.isEmpty()) {
        m_pItem->setIconByPixmap(QIcon(file));
    } else {
        m_pItem->setIconByName(QStringLiteral("user-online"));
    }
}

QString SystemTrayWidget::pictureName() const
{
    return m_picture;
}

void SystemTrayWidget::showStatus(const QString &letter)
{
    setPicture(Status::trayIcon(letter));
    const Status::Entry *entry = Status::byLetter(letter);
    // A letter not known to Status falls back to the Offline label, while the picture comes from
    // Status::trayIcon for the same letter.
    m_statusLabel = entry ? entry->menuLabel : Status::byNumber(Status::Offline)->menuLabel;
    updateToolTip();
}

void SystemTrayWidget::setUnreadMemoCount(int count)
{
    // A negative count is clamped to 0, which leaves the memo line out of the tooltip.
    m_unreadMemos = qMax(0, count);
    updateToolTip();
}

int SystemTrayWidget::unreadMemoCount() const
{
    return m_unreadMemos;
}

QPoint SystemTrayWidget::iconPosition() const
{
    return m_iconPosition;
}

void SystemTrayWidget::rememberPosition(const QPoint &position)
{
    // A null position means the tray gave no coordinates. That case and a repeated position are
    // ignored, so iconPositionKnown fires only for a new place.
    if (position.isNull() || position == m_iconPosition) {
        return;
    }
    m_iconPosition = position;
    Q_EMIT iconPositionKnown(position);
}

void SystemTrayWidget::updateToolTip()
{
    QString text = m_statusLabel;
    if (m_unreadMemos > 0) {
        // For example, three unread memos append the line "읽지 않은 쪽지 3개" below the status label.
        text += QStringLiteral("\n읽지 않은 쪽지 %1개").arg(m_unreadMemos);
    }
    m_pItem->setToolTipSubTitle(text);
}

bool SystemTrayWidget::isHostAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The watcher is queried only if it is registered on the session bus. If it is present but
    // reports no host, the check falls through to the old-style tray.
    if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                               QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"),
                               bus);
        if (watcher.property("IsStatusNotifierHostRegistered").toBool()) {
            return true;
        }
    }
    // Without a status notifier host the item falls back to an old-style tray icon.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayWidget::slotStatusChanged()
{
    // The account's status char is turned into a one-letter string, so the tray follows the
    // account's own letter.
    showStatus(QString(QLatin1Char(CurrentAccount::instance()->status)));
}
