// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webcgi.h"
#include "webtransfer.h"

// The transfer is parented to this object and gets the network manager as given, so a null one
// still works because WebTransfer then makes its own.
WebCGI::WebCGI(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_pTransfer(new WebTransfer(network, this))
{
    // A failed exchange becomes an empty list, so callers tell failure only by getting no lines;
    // the id passes through unchanged so an answer can be matched to the number request()
    // returned.
    connect(m_pTransfer, &WebTransfer::finished, this, [this](int id, bool ok, const QByteArray &body) {
        Q_EMIT gotResult(ok ? linesOf(body) : QStringList(), id);
    });
}

void WebCGI::setTimeout(int milliseconds)
{
    m_pTransfer->setTimeout(milliseconds);
}

bool WebCGI::isRunning() const
{
    return m_pTransfer->isRunning();
}

int WebCGI::request(const QUrl &url)
{
    return m_pTransfer->get(url);
}

QStringList WebCGI::linesOf(const QByteArray &answer)
{
    QStringList lines;
    // Splitting at LF alone and then chopping one trailing CR handles both line ends: "100
    // OK\r\n\r\nA B\r\n" gives "100 OK" and "A B".
    const QStringList parts = QString::fromUtf8(answer).split(QLatin1Char('\n'));
    for (QString line : parts) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}
