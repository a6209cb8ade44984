// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class WebTransfer;

//! A form POST to a web page, answered as one text kept in memory. A failed request answers
//! nothing and writes a log line.
class PostCGI : public QObject
{
    Q_OBJECT
public:
    explicit PostCGI(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);

    //! formData is sent as it stands ("application/x-www-form-urlencoded"); a post still running is dropped.
    int post(const QUrl &url, const QByteArray &formData);
    void setTimeout(int milliseconds);

Q_SIGNALS:
    void gotResult(const QString &text, int id);

private:
    WebTransfer *m_pTransfer;
};
