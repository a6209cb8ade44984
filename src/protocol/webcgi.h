// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

//! A GET of one of the service's data pages, answered as its non-empty lines. A failed request
//! (refused, timed out, an error status, an answer over the cap) answers with no lines and a log
//! line; it never hangs and never retries.
class WebCGI : public QObject
{
    Q_OBJECT
public:
    //! Answers longer than this are given up.
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 15000;

    //! network may be shared; without one the object makes its own.
    explicit WebCGI(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~WebCGI() override;

    //! Starts the request; one still running is dropped and never answers. Returns the request's number.
    int request(const QUrl &url);
    bool isRunning() const;
    //! Milliseconds without progress before a request is given up.
    void setTimeout(int milliseconds);

    //! The answer's lines: split at line feeds, CR removed, empty lines dropped.
    static QStringList linesOf(const QByteArray &answer);

Q_SIGNALS:
    //! The answer to request number id; empty when it failed.
    void gotResult(const QStringList &lines, int id);

private:
    void finished();

    QNetworkAccessManager *m_pNetwork;
    QPointer<QNetworkReply> m_pReply;
    QByteArray m_answer;
    int m_id = 0;
    int m_timeoutMs = DefaultTimeoutMs;
};
