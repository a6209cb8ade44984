// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktopnotifier.h"

#include "mutelist.h"

#include <KNotification>

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

void DesktopNotifier::setMuteList(const MuteList *mutes)
{
    m_pMutes = mutes;
}

QString DesktopNotifier::eventId(Settings::SoundEvent event)
{
    // Each sound event maps to its notifyrc event name; a value outside the switch yields an empty
    // id, which notify() sends nothing for.
    switch (event) {
    case Settings::FriendConnect:
        return QStringLiteral("buddySignedIn");
    case Settings::ChatRequest:
        return QStringLiteral("chatMessage");
    case Settings::ReceiveMemo:
        return QStringLiteral("memoReceived");
    case Settings::FileTransferDone:
        return QStringLiteral("transferDone");
    case Settings::Login:
        return QStringLiteral("signedIn");
    case Settings::MiniKivraNew:
        return QStringLiteral("pageNews");
    }
    return QString();
}

bool DesktopNotifier::notify(Settings::SoundEvent event, const QString &title, const QString &text, const QString &sender, const QStringList &conversation)
{
    const QString id = eventId(event);
    // With no mute list set, or once it is destroyed and the QPointer reads null, nothing is
    // muted.
    if (id.isEmpty() || (m_pMutes && m_pMutes->silences(sender, conversation))) {
        return false;
    }
    // Notification servers read a little markup: peer text is escaped.
    auto *notification = new KNotification(id, KNotification::CloseOnTimeout, this);
    notification->setTitle(title.toHtmlEscaped());
    notification->setText(text.toHtmlEscaped());
    notification->sendEvent();
    // The signal carries the unescaped title and text, as the caller passed them.
    Q_EMIT sent(id, title, text);
    return true;
}
