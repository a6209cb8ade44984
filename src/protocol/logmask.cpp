// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "logmask.h"

#include <QStringList>

namespace
{
const QString s_mask = QStringLiteral("********");
const QString s_chatPrefix = QStringLiteral("[ Chat ] {");

struct Secret {
    const char *word;
    int minFields; //!< the line must have at least this many fields
    int field; //!< the field that holds the secret
};

// Checked in order; the first rule whose word and size fit masks its field.
const Secret s_secrets[] = {
    {"LSIN", 9, 7}, // the answer: the session ticket
    {"LSIN", 4, 3}, // the request: the password digest
    {"TICK", 3, 2},
    {"ENTR", 6, 5}, // a switchboard entry: the key
    {"RESS", 5, 4}, // the answer: the switchboard key
    {"INVT", 5, 4}, // an invitation payload: inviter, host, port, key
    {"INCK", 3, 2}, // a refused invitation: the key goes back
    {"REFR", 5, 4}, // the answer: the relay key
    {"REQC", 5, 4}, // "REQC FR host:port cookie key": where the relay waits, and its key
};

//! Replaces field index (0-based, blank separated) of line.
QString maskField(const QString &line, int index)
{
    int field = -1;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        while (i < n && line.at(i) == QLatin1Char(' ')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        int end = i;
        while (end < n && line.at(end) != QLatin1Char(' ') && line.at(end) != QLatin1Char('\r')) {
            ++end;
        }
        if (++field == index) {
            return line.left(i) + s_mask + line.mid(end);
        }
        if (end < n && line.at(end) != QLatin1Char(' ')) {
            break;
        }
        i = end;
    }
    return line;
}

QString maskLine(const QString &line)
{
    if (line.startsWith(s_chatPrefix)) {
        return s_chatPrefix + maskLine(line.mid(s_chatPrefix.size()));
    }
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.isEmpty()) {
        return line;
    }
    const QString &word = fields.first();
    for (const Secret &secret : s_secrets) {
        if (word == QLatin1String(secret.word) && fields.size() >= secret.minFields) {
            return maskField(line, secret.field);
        }
    }
    return line;
}
}

namespace LogMask
{
QString maskSecrets(const QString &line, const QString &proxyPassword)
{
    // A payload follows its command line after a line break; each line is looked at on its own.
    QStringList lines = line.split(QLatin1Char('\n'));
    for (QString &text : lines) {
        text = maskLine(text);
    }
    QString masked = lines.join(QLatin1Char('\n'));
    if (!proxyPassword.isEmpty()) {
        masked.replace(proxyPassword, s_mask);
    }
    return masked;
}
}
