// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

//! The service's data pages: their addresses and the reading of their answers.
//! Pages are on "Web_Host" ("host" or "host:port"), under "/exipml35/"; query values are percent-encoded.
namespace WebCalls
{
//! One memo of the download page, by key ("uuid", "from_cmn", "subject", "to_ids", "recv_date", "content", ...).
using MemoRecord = QMap<QString, QString>;

//! The most memos one download answer is read for.
constexpr int MaxMemoRecords = 1000;

QUrl dataPage(const QString &page, const QList<QPair<QString, QString>> &query);
QUrl memoCountUrl(const QString &cmn, const QString &ticket, const QString &portalId);
QUrl memoDownloadUrl(const QString &cmn, const QString &ticket, const QString &portalId);
QUrl profileUrl(const QString &cmn, const QString &ticket);
QUrl inviteMessagesUrl(const QString &cmn, const QString &ticket);
//! One "buddycmn"/"gid=0" pair per buddy that the list put in no group.
QUrl buddyRepairUrl(const QString &cmn, const QString &ticket, const QStringList &ungroupedCmns);

//! "%XX" decoded to bytes (read as UTF-8); a "%" without two hexadecimal digits stays as it is.
QString decodeValue(const QString &text);
//! The invitation page's answer ("100 OK", then "CMN TEXT" lines): each member's greeting, decoded;
//! "%00" is an empty greeting.
QHash<QString, QString> inviteMessages(const QStringList &lines);
//! "name=value" split at the first "=" (a value may hold more); the value is null without one.
QPair<QString, QString> splitPair(const QString &text);
//! The number of waiting memos: from the line holding "[newmsg]" on, the value of the first "cnt"; 0 without one.
int memoCountOf(const QStringList &lines);
//! The memos of the download answer: every line starting with "seq=", its "&"-separated pairs
//! with the values percent-decoded (so "%20", "%0D" and "%0A" mean blank, CR and LF as anywhere
//! else, and "%25" and "%26" a "%" and a "&" inside a text).
QList<MemoRecord> memoRecordsOf(const QStringList &lines);
}
