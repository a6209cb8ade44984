// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "sendfileinfo.h"

#include <QTimer>

SendFileInfo::SendFileInfo(const QString &firstId, const QString &peerId, const QString &filePath, quint32 fileSize, QObject *parent)
    : QObject(parent)
    , firstId(firstId)
    , peerId(peerId)
    , filePath(filePath)
    , fileSize(fileSize)
{
}

SendFileInfo::SendFileInfo(const QString &firstId, const QString &peerId, const QString &cookie, const QString &relayKey, QObject *parent)
    : QObject(parent)
    , firstId(firstId)
    , peerId(peerId)
    , cookie(cookie)
    , relayKey(relayKey)
{
}

SendFileInfo::~SendFileInfo() = default;

QTimer *SendFileInfo::timer()
{
    // Created lazily with the record as parent, so it goes with the record. The timeout connection
    // is made only once because creation happens only once.
    if (!m_pTimer) {
        m_pTimer = new QTimer(this);
        m_pTimer->setObjectName(QStringLiteral("timer"));
        m_pTimer->setSingleShot(true);
        // This is only the starting interval: the transfer manager sets its own with setInterval()
        // or start(msec) later.
        m_pTimer->setInterval(P2PTimeoutMs);
        connect(m_pTimer, &QTimer::timeout, this, &SendFileInfo::slotP2PTimeout);
    }
    return m_pTimer;
}

int SendFileInfo::percent() const
{
    // An empty file would divide by zero, so only the final Finished state counts as done.
    if (fileSize == 0) {
        return state == State::Finished ? 100 : 0;
    }
    // bytesDone is clamped to 0..fileSize so the result stays within 0..100. For example, 750 of
    // 1000 bytes gives 75.
    const qint64 done = qBound<qint64>(0, bytesDone, qint64(fileSize));
    return int(done * 100 / qint64(fileSize));
}

QString SendFileInfo::fileName() const
{
    // Without a '/', lastIndexOf gives -1 and mid(0) returns the whole path. Only '/' counts as a
    // separator.
    return filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1);
}

bool SendFileInfo::isFinal() const
{
    return state == State::Finished || state == State::Cancelled || state == State::Failed;
}

void SendFileInfo::slotP2PTimeout()
{
    Q_EMIT P2PTimeout(this);
}
