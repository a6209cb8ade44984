// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QNetworkAccessManager;
class WebCGI;

//! Fetches the greetings of the buddy requests waiting for the user ("100 OK", then one
//! "CMN GREETING" line each). Anything else, a failure included, answers nothing.
class InviteWeb : public QObject
{
    Q_OBJECT
public:
    explicit InviteWeb(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);

    int request(const QString &cmn, const QString &ticket);

Q_SIGNALS:
    //! Every line of the answer, "100 OK" first.
    void gotDataFromURL(const QStringList &lines);

private:
    WebCGI *m_pWeb;
};
