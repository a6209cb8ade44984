// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Values the session connection hands on, parsed once where the line is read. Every field is
// read with its count checked; a missing field is empty (or the stated default).

//! An error answer of the session server ("300", "301", ...) and the transaction it answers.
struct ServerError {
    int code = 0;
    int tid = -1; //!< -1 when the line carries no number
    QStringList details; //!< the fields after the transaction number, as received
};

//! A member whose request came with the buddy list (flags "0001"), to be put to the user.
struct PendingRequest {
    QString cmn;
    QString id;
};

//! A group edit the server confirmed or announced ("ADDG", "RMVG", "RENG").
struct GroupEdit {
    int tid = -1;
    int version = 0;
    QString groupId;
    QString name; //!< unescaped; empty for "RMVG"
};

//! The answer to our own buddy request ("ADSB n REQST CMN NAME ID"): the provisional buddy
//! "TID:n" becomes the member it names.
struct BuddyRequestAnswer {
    int tid = -1;
    QString cmn;
    QString name; //!< unescaped
    QString id; //!< empty when the line carries none
};

//! A member accepted or rejected our request ("ADSB 0 ACCPT|REJCT CMN ID [NICK]").
struct BuddyRequestOutcome {
    bool accepted = false;
    QString cmn;
    QString id;
    QString nick; //!< unescaped; empty when the line carries none
};

//! The service's answer to our own acceptance or rejection of a member
//! ("ADSB n ACCPT CMN NAME ID", "ADSB n REJCT CMN ID").
struct RequestDecision {
    int tid = -1;
    bool accepted = false;
    QString cmn;
    QString name; //!< unescaped; empty for a rejection
    QString id;
};

//! One line of a group membership edit ("CPBG", "MVBG", "RMBG"): a buddy leaves the group from
//! (copy: stays in it) and joins the group to (removal: none).
struct MembershipEntry {
    QString handle;
    QString loginId;
    QString from;
    QString to; //!< empty for a removal
};

//! A membership edit the service confirmed; it is in the contact model already.
struct MembershipEdit {
    enum Kind { Copy, Move, Remove };
    int tid = -1;
    Kind kind = Copy;
    QList<MembershipEntry> entries;
};

//! A list flag the service set or cleared for us ("ADDB n LIST CMN ID", "RMVB n LIST CMN ID");
//! it is in the contact model already when the buddy is known.
struct ListEdit {
    int tid = -1;
    bool added = true;
    QString list; //!< "FL", "AL", "BL"
    QString cmn;
    QString id;
};

//! A member put the user on their list ("ADDB 0 RL CMN ID [GREETING]") and is not on the
//! user's list yet.
struct ListAddition {
    QString cmn;
    QString id;
    QString message; //!< the request's greeting, unescaped; empty when the line carries none
};

//! A chat invitation ("CTOC sender ... INVT inviter host port key"). The sender is the member
//! the service wrote on the line; the inviter is what the payload claims.
struct ChatInvitation {
    QString sender;
    QString inviter;
    QString host;
    quint16 port = 0;
    QString key;
};

//! A file transfer request carried in "CTOC" ("REQC kind args...").
struct FileRequest {
    QString sender;
    QString kind; //!< "NEW", "RES", "FR", ...
    QStringList args; //!< the payload's words after the kind
};

//! The service's answer to "REFR": where the relay waits and the key to present there.
struct RelayAddress {
    int tid = -1;
    QString host;
    quint16 port = 0;
    QString key;
};

//! The answer to a "CPRF" (profile, privacy or link change).
struct ProfileAnswer {
    int tid = -1;
    QString flags; //!< field 2
    QString publicity; //!< field 7, first character "O", "B" or "C"
    QString mavreloLink; //!< field 8; "%00" when there is no link
    int fieldCount = 0;
};

//! A buddy's profile notice ("NPRF ID FLAGS ... KIVRA").
struct ProfileNotice {
    QString id;
    QString flags; //!< field 3
    QString kivraId; //!< field 6
};

//! A sister-service notice about the user ("ALRM").
struct SisterNotice {
    QString kind; //!< field 2
    QString pageId; //!< field 3
    QString text; //!< field 4, unescaped
    QString returnAddress; //!< field 6 as received (still URL-encoded)
    QString mavreloId; //!< field 7
    QString linkValue; //!< field 10
    bool useNew = false; //!< field 11 is "Y"
    bool useEtc = false; //!< field 12 is "Y"
    QString publicity; //!< field 13
    int fieldCount = 0;
};

//! A sister-service notice about a buddy ("CALM").
struct BuddyNotice {
    QString kind; //!< field 2
    QString kivraKey; //!< field 3
    QString newKivraKey; //!< field 7; empty when the line is shorter
};

Q_DECLARE_METATYPE(ServerError)
Q_DECLARE_METATYPE(PendingRequest)
Q_DECLARE_METATYPE(GroupEdit)
Q_DECLARE_METATYPE(BuddyRequestAnswer)
Q_DECLARE_METATYPE(BuddyRequestOutcome)
Q_DECLARE_METATYPE(ListAddition)
Q_DECLARE_METATYPE(RequestDecision)
Q_DECLARE_METATYPE(MembershipEdit)
Q_DECLARE_METATYPE(ListEdit)
Q_DECLARE_METATYPE(ChatInvitation)
Q_DECLARE_METATYPE(FileRequest)
Q_DECLARE_METATYPE(RelayAddress)
Q_DECLARE_METATYPE(ProfileAnswer)
Q_DECLARE_METATYPE(ProfileNotice)
Q_DECLARE_METATYPE(SisterNotice)
Q_DECLARE_METATYPE(BuddyNotice)
