// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktopalerts.h"
#include "buddy.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "eventsounds.h"
#include "mutelist.h"
#include "popupstack.h"
#include "popupwindow.h"
#include "recordingsoundplayer.h"
#include "settings.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{
const QString s_haeun = QStringLiteral("haeun@zemvik.example");
const QString s_jiho = QStringLiteral("jiho@zemvik.example");
}

//! Which event gets which sound, popup and notice, heard from the session and told by routers.
class DesktopAlertsTest : public QObject
{
    Q_OBJECT
private:
    // Used as the configuration home, so settings written by the tests stay out of the real user
    // config.
    QTemporaryDir m_home;
    std::unique_ptr<ClientSession> m_session;
    // Records each played sound file in played instead of playing it.
    RecordingSoundPlayer m_player;
    std::unique_ptr<DesktopAlerts> m_alerts;

    // The short name is the part of the id before '@'. The nick is "%00", and the buddy is owned
    // by the session's contact model.
    Buddy *addBuddy(const QString &id, const QString &status)
    {
        auto *buddy = new Buddy;
        buddy->loginId = id;
        buddy->name = id.section(QLatin1Char('@'), 0, 0);
        buddy->nick = QStringLiteral("%00");
        buddy->status = status;
        m_session->contacts()->addBuddy(buddy);
        return buddy;
    }

    // The file the alerts' sound table has for an event. Tests compare the played list against
    // these.
    QString sound(Settings::SoundEvent event) const
    {
        return m_alerts->sounds()->file(event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before test mode is enabled, so the config path resolves under the temporary
        // directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        Settings::reset();
        // Deleting the rc file keeps settings saved by an earlier test from leaking into this one.
        QFile::remove(m_home.filePath(QStringLiteral("config/kzemvikrc")));
        Settings::setUseSound(true);
        // Turns on every sound event with its default file, so each test starts with all sounds
        // enabled.
        for (int i = 0; i < EventSounds::EventCount; ++i) {
            const auto event = static_cast<Settings::SoundEvent>(i);
            Settings::setSound(event, true, Settings::soundFile(event));
        }
        Settings::setAlarmBuddyConnect(true);
        Settings::setAlarmChatStart(true);
        m_session = std::make_unique<ClientSession>();
        m_player.played.clear();
        // The alerts object is created last because it listens to the session and plays through
        // m_player.
        m_alerts = std::make_unique<DesktopAlerts>(m_session.get(), &m_player);
    }

    void cleanup()
    {
        // The alerts are destroyed before the session they listen to.
        m_alerts.reset();
        m_session.reset();
    }

    void buddyArrivingPlaysAndPopsUp()
    {
        addBuddy(s_haeun, QStringLiteral("F"));
        addBuddy(s_jiho, QStringLiteral("F"));
        ContactModel *contacts = m_session->contacts();
        // The state at sign-in is not an arrival.
        contacts->setPresence(s_jiho, QStringLiteral("O"), false);
        QVERIFY(m_player.played.isEmpty());
        // Going from F to O live is an arrival. It plays FriendConnect once and shows a sign-in
        // popup whose payload is the login id.
        contacts->setPresence(s_haeun, QStringLiteral("O"), true);
        QCOMPARE(m_player.played, QStringList{sound(Settings::FriendConnect)});
        PopupWindow *popup = m_alerts->popups()->popup(PopupStack::BuddySignIn);
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->payload(), s_haeun);
        // Away to online is no arrival either.
        contacts->setPresence(s_haeun, QStringLiteral("A"), true);
        contacts->setPresence(s_haeun, QStringLiteral("O"), true);
        QCOMPARE(m_player.played.size(), 1);
    }

    // Muting one buddy silences the presence, chat and memo alerts from that buddy and shows no
    // popup. The mute is lifted at the end.
    void mutedBuddyIsSilent()
    {
        addBuddy(s_haeun, QStringLiteral("F"));
        m_alerts->mutes()->setBuddyMuted(s_haeun, true);
        m_session->contacts()->setPresence(s_haeun, QStringLiteral("O"), true);
        m_alerts->chatMessage(s_haeun, {s_haeun}, QStringLiteral("hi"));
        m_alerts->memoArrived(QStringLiteral("u1"), s_haeun, QStringLiteral("하은"), QStringLiteral("엄마"), true);
        QVERIFY(m_player.played.isEmpty());
        QVERIFY(m_alerts->popups()->visibleStack().isEmpty());
        m_alerts->mutes()->setBuddyMuted(s_haeun, false);
    }

    void mutedConversationIsSilent()
    {
        // The conversation is identified by its set of members. {jiho, haeun} in the other order
        // still matches the muted {haeun, jiho}.
        m_alerts->mutes()->setChatMuted({s_haeun, s_jiho}, true);
        m_alerts->chatMessage(s_jiho, {s_jiho, s_haeun}, QStringLiteral("group"));
        QVERIFY(m_player.played.isEmpty());
        // The same buddy alone is another conversation.
        m_alerts->chatMessage(s_jiho, {s_jiho}, QStringLiteral("alone"));
        QCOMPARE(m_player.played, QStringList{sound(Settings::ChatRequest)});
        QCOMPARE(m_alerts->popups()->popup(PopupStack::ChatMessage)->accessibleDescription(), QStringLiteral("alone"));
        m_alerts->mutes()->setChatMuted({s_haeun, s_jiho}, false);
    }

    void noSoundWithoutUseSound()
    {
        // Only the sound switch is turned off here, and the settings are left as they are.
        m_alerts->sounds()->setUseSound(false);
        addBuddy(s_haeun, QStringLiteral("F"));
        m_session->contacts()->setPresence(s_haeun, QStringLiteral("O"), true);
        m_alerts->chatMessage(s_haeun, {s_haeun}, QStringLiteral("hi"));
        m_alerts->memosWaiting(3);
        m_alerts->transferDone(s_haeun, QStringLiteral("a.txt"));
        Q_EMIT m_session->signedIn();
        QVERIFY(m_player.played.isEmpty());
        // The popups do not depend on sounds.
        QVERIFY(m_alerts->popups()->popup(PopupStack::MemoCount)->isVisible());
    }

    void eachEventItsSound()
    {
        // The sounds play in the order the events arrive. memoArrived with false gives the memo
        // sound but no memo popup, and zero waiting memos give neither.
        Q_EMIT m_session->signedIn();
        m_alerts->memoArrived(QStringLiteral("u1"), s_haeun, QStringLiteral("하은"), QStringLiteral("엄마"), false);
        m_alerts->memosWaiting(0); // nothing waiting: no sound, no popup
        m_alerts->transferDone(s_jiho, QStringLiteral("a.txt"));
        QCOMPARE(m_player.played, (QStringList{sound(Settings::Login), sound(Settings::ReceiveMemo), sound(Settings::FileTransferDone)}));
        QVERIFY(!m_alerts->popups()->popup(PopupStack::Memo));
        QVERIFY(!m_alerts->popups()->popup(PopupStack::MemoCount));
    }

    void pageMarkedNewPlaysOnce()
    {
        Buddy *haeun = addBuddy(s_haeun, QStringLiteral("O"));
        ContactModel *contacts = m_session->contacts();
        // Only the change from not new to new is news, so it plays MiniKivraNew.
        contacts->setKivraNew(haeun, true);
        QCOMPARE(m_player.played, QStringList{sound(Settings::MiniKivraNew)});
        // Other changes of the same buddy, or the mark again, are no news.
        contacts->setName(haeun, QStringLiteral("박하은"));
        contacts->setKivraNew(haeun, true);
        QCOMPARE(m_player.played.size(), 1);
        // Read, then new again: news again.
        contacts->setKivraNew(haeun, false);
        contacts->setKivraNew(haeun, true);
        QCOMPARE(m_player.played.size(), 2);
    }

    // Checks that a memo popup hands back its memo, and that the unread-count popup and signal
    // show the latest count.
    void memoPopupHandsBackItsMemo()
    {
        QSignalSpy clicked(m_alerts.get(), &DesktopAlerts::memoClicked);
        QSignalSpy unread(m_alerts.get(), &DesktopAlerts::unreadMemosChanged);
        m_alerts->memoArrived(QStringLiteral("uuid-9"), s_haeun, QStringLiteral("하은"), QStringLiteral("엄마"), true);
        PopupWindow *popup = m_alerts->popups()->popup(PopupStack::Memo);
        // The text puts the second argument in parentheses after the third.
        QCOMPARE(popup->accessibleDescription(), QStringLiteral("하은(엄마) 님으로부터 쪽지가 도착했습니다."));
        popup->slotTextClick();
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(0).toString(), QStringLiteral("uuid-9"));
        m_alerts->memosWaiting(2);
        // The count popup shows the latest unread number (1), not the earlier waiting count (2),
        // and unreadMemosChanged last carries 1.
        m_alerts->setUnreadMemos(1);
        QCOMPARE(m_alerts->popups()->popup(PopupStack::MemoCount)->accessibleDescription(), QStringLiteral("새로운 쪽지가 1개 도착했습니다."));
        QCOMPARE(unread.last().at(0).toInt(), 1);
    }
};

QTEST_MAIN(DesktopAlertsTest)

#include "desktopalertstest.moc"
