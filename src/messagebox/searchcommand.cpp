// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "searchcommand.h"
#include "messagearchive.h"
#include "searchindex.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <algorithm>

namespace
{
//! The value after an option, as "--opt VALUE" or "--opt=VALUE"; false when the option is absent.
bool optionValue(const QStringList &arguments, const QString &name, QString *value, bool *missingValue)
{
    // The scan starts at index 1 to skip the program name, and the first occurrence of the option
    // wins. An option given as the last argument sets missingValue and still returns true.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == name) {
            if (i + 1 >= arguments.size()) {
                *missingValue = true;
                return true;
            }
            *value = arguments.at(i + 1);
            return true;
        }
        // "--opt=" with nothing after it gives an empty value and is not treated as missing.
        if (argument.startsWith(name + QLatin1Char('='))) {
            *value = argument.mid(name.size() + 1);
            return true;
        }
    }
    return false;
}

//! A stored value as one blank-free field: "%" and white space written as "%25", "%20", "%0A"…,
//! so every match stays one line of four fields whatever the store holds.
QString field(const QString &value)
{
    // An empty value is written as "-", so each line keeps exactly four fields.
    if (value.isEmpty()) {
        return QStringLiteral("-");
    }
    QString out;
    for (const QChar c : value) {
        // Each escaped character is written as "%" followed by its hex code, at least two digits,
        // in upper case. So "a b%" becomes "a%20b%25", and a space character above U+00FF gets
        // more digits, for example "%3000".
        if (c == QLatin1Char('%') || c.isSpace() || c.category() == QChar::Other_Control) {
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}
}

bool SearchCommand::wanted(const QStringList &arguments)
{
    // The program name is skipped, except on an empty list, where the search starts at begin.
    return std::any_of(arguments.cbegin() + (arguments.isEmpty() ? 0 : 1), arguments.cend(), [](const QString &argument) {
        return argument == QLatin1String("--search") || argument.startsWith(QLatin1String("--search="));
    });
}

int SearchCommand::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString query;
    QString directory;
    bool missingValue = false;
    // Without --search the query stays empty, and an empty query matches every message of the
    // stores that could be read. missingValue is shared by both options.
    optionValue(arguments, QStringLiteral("--search"), &query, &missingValue);
    const bool haveDirectory = optionValue(arguments, QStringLiteral("--db"), &directory, &missingValue);
    if (missingValue) {
        err << "messagebox: --search TEXT [--db DIR]\n";
        err.flush();
        return 2;
    }
    // With no --db given, the default directory is used. It comes back empty, with a reason,
    // unless exactly one user has data.
    if (!haveDirectory) {
        QString reason;
        directory = MessageArchive::defaultDataDirectory(&reason);
        if (directory.isEmpty()) {
            err << "messagebox: " << reason << '\n';
            err.flush();
            return 1;
        }
    }
    if (!QFileInfo(directory).isDir()) {
        err << "messagebox: " << QStringLiteral("폴더가 없습니다: %1").arg(directory) << '\n';
        err.flush();
        return 1;
    }
    // Every store must read before anything is written beside them.
    MessageArchive archive(directory);
    QString problem;
    if (!archive.check(&problem)) {
        err << "messagebox: " << problem << '\n';
        err.flush();
        return 1;
    }
    // open loads the saved index file beside the stores, or builds it anew, and brings it up to
    // date with every store. On failure, the problems of each store are printed one per line.
    SearchIndex index(directory);
    if (!index.open()) {
        err << "messagebox: " << index.problems().join(QLatin1Char('\n')) << '\n';
        err.flush();
        return 1;
    }
    // The hits come in date order, newest first. Senders are read with one summaries call per
    // store, not one call per hit.
    const QVector<SearchIndex::Hit> hits = index.search(query);
    QHash<MessageKey, QString> senders;
    for (int s = 0; s < MessageSourceCount; ++s) {
        const auto source = MessageSource(s);
        QVector<qint64> mids;
        for (const SearchIndex::Hit &hit : hits) {
            if (hit.key.source == source) {
                mids.append(hit.key.mid);
            }
        }
        QHash<qint64, MessageSummary> summaries;
        archive.summaries(source, mids, &summaries);
        for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
            // A conversation has no sender: its first participant stands for it.
            const QString who = source == MessageSource::Chat ? it->recipients.section(QLatin1Char(';'), 0, 0) : it->sender;
            senders.insert(it->key, who);
        }
    }
    // The hits are walked backwards, so the output is oldest first. A hit without a summary prints
    // "-" as its sender.
    for (auto it = hits.crbegin(); it != hits.crend(); ++it) {
        // The date is the stored date as a single number, for example 20260102150405.
        out << MessageArchive::kindName(it->key.source) << ' ' << field(index.uuid(*it)) << ' ' << it->date << ' ' << field(senders.value(it->key)) << '\n';
    }
    out.flush();
    return 0;
}
