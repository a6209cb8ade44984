// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

//! A form POST to a web page, answered as one text kept in memory. A failed request answers
//! nothing and writes a log line.
class PostCGI : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 15000;

    explicit PostCGI(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~PostCGI() override;

    //! formData is sent as it stands ("application/x-www-form-urlencoded"); a post still running is dropped.
    int post(const QUrl &url, const QByteArray &formData);
    void setTimeout(int milliseconds);

Q_SIGNALS:
    void gotResult(const QString &text, int id);

private:
    void finished();

    QNetworkAccessManager *m_pNetwork;
    QPointer<QNetworkReply> m_pReply;
    QByteArray m_answer;
    int m_id = 0;
    int m_timeoutMs = DefaultTimeoutMs;
};
