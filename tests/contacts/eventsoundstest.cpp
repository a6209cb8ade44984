// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "eventsounds.h"
#include "mutelist.h"
#include "recordingsoundplayer.h"
#include "settings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks that EventSounds hands a file to the player only when the process-wide sound switch, the
// event's own flag and the file's existence all allow it, and that mutes stored in settings
// silence a sender or a conversation.
class EventSoundsTest : public QObject
{
    Q_OBJECT
private:
    // Holds the XDG config and data directories as well as the sample sound files, so settings
    // written by these tests stay inside a directory that is removed afterwards.
    QTemporaryDir m_home;

    // Only resolves the name inside the temporary home; the file need not exist, and "gone.wav"
    // and "none.wav" are used as files that do not.
    QString wav(const char *name) const
    {
        return m_home.filePath(QLatin1String(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The variables are set once, before any Settings call, so the settings file of every test
        // lands under the temporary home.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        // Only a.wav and b.wav are created, each holding just the four bytes "RIFF"; the tests
        // rely on the files existing, not on them being playable.
        for (const char *name : {"a.wav", "b.wav"}) {
            QFile file(wav(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
    }

    void init()
    {
        // mutedPeopleStaySilent uses reset() to read stored values back; removing the file as well
        // means each test starts from defaults with nothing left by an earlier test.
        Settings::reset();
        QFile::remove(m_home.filePath(QStringLiteral("config/kzemvikrc")));
    }

    // Each combination of the two switches is covered, plus a path that does not exist; only the
    // row with both switches on and an existing file expects a play.
    void gate_data()
    {
        QTest::addColumn<bool>("useSound");
        QTest::addColumn<bool>("eventOn");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("played");
        QTest::newRow("both on") << true << true << "a.wav" << true;
        QTest::newRow("UseSound off") << false << true << "a.wav" << false;
        QTest::newRow("event off") << true << false << "a.wav" << false;
        QTest::newRow("both off") << false << false << "a.wav" << false;
        QTest::newRow("missing file") << true << true << "gone.wav" << false;
    }

    void gate()
    {
        QFETCH(bool, useSound);
        QFETCH(bool, eventOn);
        QFETCH(QString, file);
        QFETCH(bool, played);
        // Both values are written to settings before EventSounds is built, and the new object is
        // expected to pick them up.
        Settings::setUseSound(useSound);
        Settings::setSound(Settings::ChatRequest, eventOn, m_home.filePath(file));
        RecordingSoundPlayer player;
        EventSounds sounds(&player);
        QCOMPARE(sounds.play(Settings::ChatRequest), played);
        // The recording player keeps the full path of each file it was given, so this checks that
        // exactly that one file was played, or nothing at all.
        QCOMPARE(player.played, played ? QStringList{m_home.filePath(file)} : QStringList());
        // Another event with its flag off stays silent either way.
        QVERIFY(!sounds.play(Settings::Login));
        // The count is still what the ChatRequest play left, so the Login call added nothing.
        QCOMPARE(player.played.size(), played ? 1 : 0);
    }

    void eachEventPlaysItsOwnFile()
    {
        Settings::setUseSound(true);
        RecordingSoundPlayer player;
        EventSounds sounds(&player);
        // The cast in the next line assumes the SoundEvent values run from 0 to EventCount - 1, so
        // the loop reaches every event.
        for (int i = 0; i < EventSounds::EventCount; ++i) {
            const auto event = static_cast<Settings::SoundEvent>(i);
            sounds.setEnabled(event, true);
            // Even events get a.wav and odd ones b.wav, so a play that used another event's file,
            // or one shared file, would show up in the next comparison.
            sounds.setFile(event, i % 2 ? wav("b.wav") : wav("a.wav"));
            QVERIFY(sounds.play(event));
            QCOMPARE(player.played.last(), i % 2 ? wav("b.wav") : wav("a.wav"));
        }
        // Changed in this process only, as the sound dialog's cancel leaves them.
        QVERIFY(!Settings::soundEnabled(Settings::Login));
    }

    void masterSwitchIsProcessWide()
    {
        Settings::setUseSound(false);
        Settings::setSound(Settings::FriendConnect, true, wav("a.wav"));
        RecordingSoundPlayer player;
        EventSounds sounds(&player);
        QVERIFY(!sounds.play(Settings::FriendConnect));
        // The preference dialog turns it on from its own group.
        sounds.setUseSound(true);
        QVERIFY(sounds.play(Settings::FriendConnect));
        // A fresh read of group "Sound" wins again.
        sounds.load();
        // load() reads the stored value back in, which is still false, so it overrides the
        // setUseSound(true) made on the object alone.
        QVERIFY(!sounds.play(Settings::FriendConnect));
    }

    void mutedPeopleStaySilent_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("conversation");
        QTest::addColumn<bool>("played");
        // The stored mutes are buddy noisy and the conversation {calm, b}; {calm} alone counts as
        // a different conversation and still plays, while {b, calm} matches the stored pair
        // despite the other order.
        QTest::newRow("muted buddy") << "noisy@zemvik.example" << QStringList() << false;
        QTest::newRow("muted buddy in a group chat") << "noisy@zemvik.example"
                                                     << QStringList{QStringLiteral("noisy@zemvik.example"), QStringLiteral("calm@zemvik.example")} << false;
        QTest::newRow("muted conversation, any order")
            << "calm@zemvik.example" << QStringList{QStringLiteral("b@zemvik.example"), QStringLiteral("calm@zemvik.example")} << false;
        QTest::newRow("other buddy") << "calm@zemvik.example" << QStringList() << true;
        QTest::newRow("other conversation") << "calm@zemvik.example" << QStringList{QStringLiteral("calm@zemvik.example")} << true;
        QTest::newRow("no one") << "" << QStringList() << true;
    }

    void mutedPeopleStaySilent()
    {
        QFETCH(QString, sender);
        QFETCH(QStringList, conversation);
        QFETCH(bool, played);
        Settings::setUseSound(true);
        Settings::setSound(Settings::ChatRequest, true, wav("a.wav"));
        {
            // The block ends this MuteList before Settings::reset(), so the MuteList made below
            // can learn the mutes only from what was stored.
            MuteList stored;
            stored.setBuddyMuted(QStringLiteral("noisy@zemvik.example"), true);
            stored.setChatMuted({QStringLiteral("calm@zemvik.example"), QStringLiteral("b@zemvik.example")}, true);
        }
        // Read back from the settings, as after a restart.
        Settings::reset();
        MuteList mutes;
        RecordingSoundPlayer player;
        EventSounds sounds(&player);
        sounds.setMuteList(&mutes);
        // The three-argument play passes the sender and the conversation, and these are what the
        // mute list is checked against.
        QCOMPARE(sounds.play(Settings::ChatRequest, sender, conversation), played);
    }

    void unmuting()
    {
        MuteList mutes;
        QSignalSpy changed(&mutes, &MuteList::changed);
        mutes.setBuddyMuted(QStringLiteral("x@zemvik.example"), true);
        // Muting an already muted buddy is no change, so changed fires only once for the two
        // calls.
        mutes.setBuddyMuted(QStringLiteral("x@zemvik.example"), true);
        QCOMPARE(changed.count(), 1);
        mutes.setBuddyMuted(QStringLiteral("x@zemvik.example"), false);
        mutes.setChatMuted({QStringLiteral("x@zemvik.example")}, true);
        mutes.setChatMuted({QStringLiteral("x@zemvik.example")}, false);
        // Four signals: the first mute, the buddy unmute, the chat mute and the chat unmute.
        QCOMPARE(changed.count(), 4);
        Settings::reset();
        // After a re-read the settings hold no muted entries, so unmuting was stored and not only
        // kept in memory.
        QCOMPARE(Settings::mutedBuddies(), QStringList());
        QCOMPARE(Settings::mutedChats(), QStringList());
        QVERIFY(!MuteList().silences(QStringLiteral("x@zemvik.example"), {QStringLiteral("x@zemvik.example")}));
    }

    void preview()
    {
        RecordingSoundPlayer player;
        EventSounds sounds(&player);
        // The dialog's preview plays whatever the master switch says, but only a file that exists.
        QVERIFY(sounds.preview(wav("b.wav")));
        QVERIFY(!sounds.preview(wav("none.wav")));
        QCOMPARE(player.played, QStringList{wav("b.wav")});
    }

    void shippedSoundsAreFound()
    {
        // Run from the build tree, the defaults point at the project's own files.
        for (int i = 0; i < EventSounds::EventCount; ++i) {
            const QString file = Settings::soundFile(static_cast<Settings::SoundEvent>(i));
            // QVERIFY2 prints the path that was not found when the check fails.
            QVERIFY2(QFile::exists(file), qPrintable(file));
        }
    }
};

// GUILESS main gives a core application only; nothing in these tests needs widgets.
QTEST_GUILESS_MAIN(EventSoundsTest)

#include "eventsoundstest.moc"
