// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

//! One HTTP exchange at a time: the answer is kept in memory up to a cap, an exchange without
//! progress is given up after a time-out, and one still running is dropped when the next starts.
class WebTransfer : public QObject
{
    Q_OBJECT
public:
    //! Answers longer than this are given up.
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 15000;

    //! network may be shared; without one the object makes its own.
    explicit WebTransfer(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~WebTransfer() override;

    //! Each returns the exchange's number, which finished() carries.
    int get(const QUrl &url);
    //! formData goes as "application/x-www-form-urlencoded", as it stands.
    int post(const QUrl &url, const QByteArray &formData);
    bool isRunning() const;
    //! Milliseconds without progress before an exchange is given up.
    void setTimeout(int milliseconds);

Q_SIGNALS:
    //! ok: a "200" answer arrived whole; body is empty otherwise. Never for a dropped exchange.
    void finished(int id, bool ok, const QByteArray &body);

private:
    int start(const QUrl &url, const QByteArray *formData);
    void drop();
    void done();

    QNetworkAccessManager *m_pNetwork;
    QPointer<QNetworkReply> m_pReply;
    QByteArray m_answer;
    int m_id = 0;
    int m_timeoutMs = DefaultTimeoutMs;
};
