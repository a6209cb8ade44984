// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as what a switchboard sends a chat window: "MESG", "WHSP FILE" offers,
// refusals and cancellations, "JOIN", "USER", "QUIT", with two buddies in the conversation
// and every offered file accepted.
#include "buddy.h"
#include "buddylist.h"
#include "chatsession.h"
#include "linechannel.h"
#include "sendfileinfo.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Created once and kept for every later input, since Qt allows only one application object per
    // process.
    static QCoreApplication app(*argc, *argv);
    // Points the standard locations at test paths, so anything the session writes stays out of the
    // user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte holds the flags and the rest is the switchboard's bytes, so an empty input
    // has nothing to drive.
    if (size < 1) {
        return 0;
    }
    static BuddyList buddies;
    // The static list is filled only on the first input; later runs reuse the same two buddies.
    if (buddies.isEmpty()) {
        for (const char *id : {"a@z", "b@z"}) {
            auto *buddy = new Buddy(&buddies);
            buddy->loginId = QLatin1String(id);
            buddy->name = QStringLiteral("이름");
            buddy->nick = QStringLiteral("<b>별명</b>");
            // Counted before the append, so the first buddy gets handle "1" and the second "2".
            buddy->handle = QString::number(buddies.count() + 1);
            buddy->status = QStringLiteral("O");
            buddies.append(buddy);
        }
    }
    ChatSession session;
    session.setBuddyList(&buddies);
    session.setIdentity({QStringLiteral("나"), QStringLiteral("나"), QStringLiteral("7"), 'O'});
    session.setOwnId(QStringLiteral("me@z"));
    session.setStyleProvider([] {
        return ChatStyle();
    });
    session.setAwayReplyProvider([](char) {
        return ChatSession::AwayReply();
    });
    // Bit 0 turns emoticons on; bits 1 and 2 go to the two addParticipant calls.
    const bool emoticons = data[0] & 1;
    session.setEmoticonsProvider([emoticons] {
        return emoticons;
    });
    // Returning true accepts every offered file, so each offer reaches sendRECQNEW.
    session.setFileOfferHandler([](const QString &, const QString &, qint64) {
        return true;
    });
    session.setNickFitter([](const QString &nick) {
        return nick.left(8);
    });
    QObject::connect(&session, &ChatSession::sendRECQNEW, &session, [](ChatSession *, SendFileInfo *info) {
        // An offered name never leads out of the download folder.
        const QString name = info->filePath;
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
            || name == QLatin1String("..")) {
            std::abort();
        }
    });
    session.addParticipant(QStringLiteral("a@z"), data[0] & 2);
    session.addParticipant(QStringLiteral("b@z"), data[0] & 4);
    // The bytes reach the session only through a LineChannel child; without one the input is not
    // fed.
    if (LineChannel *channel = session.findChild<LineChannel *>()) {
        channel->feed(QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    }
    session.plainText();
    // No event loop runs here, so objects queued with deleteLater are freed now instead of piling
    // up across inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
