// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "servicestore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class QTimer;
class SessionServer;

//! Keeps every memo until its recipient has provably received it. A memo is stored first; it
//! leaves the box only when the session that it was pushed to sends a command after the memo had
//! left the service, or when the memo page's answer that carried it was written completely.
//! Pushes and pages go out in bounded batches, and a memo on its way is never handed out twice.
class MemoPostbox : public QObject
{
    Q_OBJECT
public:
    //! One batch: at most this many memos, and past the first no more than this many bytes.
    static constexpr int BatchCount = 50;
    static constexpr qint64 BatchBytes = 256 * 1024;
    //! A memo block ("IMSG", headers, text) may be no longer than this.
    static constexpr int MaxMemoBytes = 64 * 1024;
    //! Distinct recipients of one memo.
    static constexpr int MaxRecipients = 100;

    //! What became of a memo.
    struct Outcome {
        bool accepted = false; //!< false: the memo itself was refused (malformed, too long, too many recipients)
        bool storeFailed = false;
        QStringList full; //!< recipients whose box has no room, as the sender wrote them
        QStringList unknown; //!< IDs that name nobody
        bool isComplete() const
        {
            return accepted && !storeFailed && full.isEmpty() && unknown.isEmpty();
        }
    };

    MemoPostbox(ServiceStore *store, SessionServer *server);
    ~MemoPostbox() override;

    //! How long after a member's list download the memos kept for them are pushed on the session,
    //! when the memo page has not taken them first.
    void setPushDelay(int milliseconds);
    int pushDelay() const;

    //! Posts sender's memo block to the recipients (IDs in any case, repeats allowed).
    Outcome post(const StoredAccount &sender, const QStringList &recipientIds, const QByteArray &memo);

    //! The member downloaded their buddy list: new memos go to them at once, kept ones after the push delay.
    void listSent(int cmn);
    //! A complete command from the member: the proof for what was pushed, once it has left the service.
    void commandReceived(int cmn);
    //! The member's session ended: what was pushed and not proved stays kept.
    void signedOut(int cmn);

    //! Memos kept for the member that are not on their way anywhere.
    int waitingCount(int cmn) const;
    //! A batch for the memo page; reserved until confirm() or release().
    QList<StoredMemo> reserve(int cmn);
    //! The answer that carried these was written completely: they are delivered.
    void confirm(const QList<qint64> &ids);
    //! The answer did not get through: they wait again.
    void release(const QList<qint64> &ids);

    //! Memos pushed and waiting for their proof (tests).
    int inFlightCount(int cmn) const;

private:
    struct Member {
        bool ready = false; //!< the list is down: pushes may go
        bool keptDue = false; //!< the push delay has passed: kept memos go too
        qint64 keptUpTo = 0; //!< memos up to this id were kept before the list came down
        QList<qint64> inFlight;
        qint64 inFlightBytes = 0;
        QTimer *pPushTimer = nullptr;
    };

    //! Pushes waiting memos to a ready member, within the batch bounds.
    void push(int cmn);
    //! Whether recipient refuses memos from sender (blocked, or buddies only and sender is none).
    bool refuses(int recipient, int sender) const;

    ServiceStore *m_pStore;
    SessionServer *m_pServer;
    int m_pushDelayMs = 10000;
    QHash<int, Member> m_members;
    QHash<qint64, int> m_reserved; //!< memo id to recipient: pushed or on a page, not yet proved
};
