// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktopnotifier.h"
#include "eventsounds.h"
#include "mutelist.h"

#include <KConfig>
#include <KConfigGroup>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks the notifyrc events against the sound events, and that muted senders get no desktop
// notification.
class DesktopNotifierTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Keeps the KConfig writes of this test inside the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    }

    void everyEventIsInTheNotifyrc()
    {
        // KZEMVIK_NOTIFYRC is the path of the notifyrc file.
        const KConfig notifyrc(QStringLiteral(KZEMVIK_NOTIFYRC), KConfig::SimpleConfig);
        QVERIFY(notifyrc.hasGroup("Global"));
        QSet<QString> ids;
        for (int i = 0; i < EventSounds::EventCount; ++i) {
            const QString id = DesktopNotifier::eventId(static_cast<Settings::SoundEvent>(i));
            ids.insert(id);
            const KConfigGroup event = notifyrc.group(QStringLiteral("Event/") + id);
            QVERIFY2(event.exists(), qPrintable(id));
            QVERIFY(!event.readEntry("Name").isEmpty());
            // Our own popups and sounds are the default: the desktop shows nothing until asked to.
            QCOMPARE(event.readEntry("Action", QStringLiteral("unset")), QString());
        }
        // Distinct ids for every event, and no Event/ groups beyond them, mean the events and the
        // file match one to one.
        QCOMPARE(ids.size(), int(EventSounds::EventCount));
        QCOMPARE(notifyrc.groupList().filter(QStringLiteral("Event/")).size(), int(EventSounds::EventCount));
    }

    void mutedPeopleSendNothing()
    {
        MuteList mutes;
        mutes.setBuddyMuted(QStringLiteral("noisy@zemvik.example"), true);
        DesktopNotifier notifier;
        notifier.setMuteList(&mutes);
        QSignalSpy sent(&notifier, &DesktopNotifier::sent);
        // For a muted sender, notify returns false and emits nothing. The second call succeeds and
        // sends the event id "chatMessage" for ChatRequest.
        QVERIFY(!notifier.notify(Settings::ChatRequest, QStringLiteral("대화"), QStringLiteral("x"), QStringLiteral("noisy@zemvik.example")));
        QVERIFY(notifier.notify(Settings::ChatRequest, QStringLiteral("대화"), QStringLiteral("<b>hi</b>"), QStringLiteral("calm@zemvik.example")));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("chatMessage"));
    }
};

QTEST_MAIN(DesktopNotifierTest)

#include "desktopnotifiertest.moc"
