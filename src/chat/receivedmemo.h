// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

class MimeMessage;

//! A memo that arrived on the session ("CTOC" with an "IMSG" payload), parsed once where it was read.
struct ReceivedMemo {
    //! The member the service wrote on the line: who sent it, whatever the headers claim.
    QString sender;
    QString claimedFrom; //!< the "from" header
    QString recipients; //!< the "ref" header: ";"-separated IDs
    QString uuid;
    QString title;
    QString date; //!< "yyyyMMddhhmmss" as the sender wrote it
    //! The text, without the line end that the memo format puts after it.
    QString body;

    static ReceivedMemo parse(const QString &sender, const QByteArray &payload);
    static ReceivedMemo fromMessage(const QString &sender, const MimeMessage &message);
};
Q_DECLARE_METATYPE(ReceivedMemo)
