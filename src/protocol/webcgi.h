// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class WebTransfer;

//! A GET of one of the service's data pages, answered as its non-empty lines. A failed request
//! (refused, timed out, an error status, an answer over the cap) answers with no lines and a log
//! line; it never hangs and never retries.
class WebCGI : public QObject
{
    Q_OBJECT
public:
    //! network may be shared; without one the object makes its own.
    explicit WebCGI(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);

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
    WebTransfer *m_pTransfer;
};
