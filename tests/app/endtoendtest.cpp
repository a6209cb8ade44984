// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "kzemvik.h"
#include "kzemvikmainview.h"
#include "localserviceprocess.h"
#include "loginview.h"
#include "mypasswordedit.h"
#include "recordingboxes.h"
#include "settings.h"
#include "testutil.h"

#include <KAboutData>
#include <KConfigGroup>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace
{
// Returns one string per row of tb_user in the given database; the checks below split each row on
// '|' and compare whole rows like "ID|NAME|NICK|EMAIL".
QStringList userRows(const QString &file)
{
    return TestUtil::queryRows(file, "SELECT ID, NAME, NICK, EMAIL FROM tb_user");
}
}

class EndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Test mode sends QStandardPaths to test locations, so deleting kzemvikrc and the app data
    // folder there gives each run an empty config and empty stored data.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        Settings::reset();
    }

    // Starts the local service with bots, signs in as "demo" through the login view, then checks
    // the account name, buddies, presence and the rows written to local_user.db.
    void signInToLocalService()
    {
        LocalServiceProcess service;
        service.setBots(true);
        QVERIFY2(service.start(), qPrintable(service.errorOutput()));
        {
            // The inner block writes and syncs the dispatch host and port before the window
            // exists, so sign-in goes to the local service.
            KConfigGroup g = Settings::config()->group("Config_Service");
            g.writeEntry("Dispatch_Host", service.host(QStringLiteral("dispatch")).toString());
            g.writeEntry("Dispatch_Port", int(service.port(QStringLiteral("dispatch"))));
            g.sync();
        }
        // Collects the text of every message box; the texts are printed if sign-in times out, and
        // there must be none once connected.
        RecordingBoxes boxes;
        KZemvik window;
        // The window lives on the stack, so it must not be deleted when it closes.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(window.initialize());
        window.loginView()->idEdit()->setText(QStringLiteral("demo"));
        window.loginView()->domainCombo()->setCurrentIndex(0);
        QCOMPARE(window.loginView()->domainCombo()->currentText(), QStringLiteral("zemvik.example"));
        window.loginView()->passwordEdit()->setText(QStringLiteral("demo1234"));
        // Pressing Return in the password field starts the sign-in.
        QTest::keyClick(window.loginView()->passwordEdit(), Qt::Key_Return);
        // Waits up to 15000 ms.
        QTRY_VERIFY2_WITH_TIMEOUT(window.isConnected(), qPrintable(boxes.texts.join(QLatin1Char('\n')) + service.errorOutput()), 15000);
        QVERIFY(boxes.texts.isEmpty());

        CurrentAccount *account = CurrentAccount::instance();
        QCOMPARE(account->name, QStringLiteral("김데모"));
        BuddyList *buddies = account->buddyList;
        QVERIFY(buddies->count() >= 5);
        Buddy *mom = buddies->findByLoginId(QStringLiteral("haeun@zemvik.example"));
        QVERIFY(mom);
        QCOMPARE(mom->name, QStringLiteral("박하은"));
        // The scripted buddies are signed in; presence arrives with the list or right after it.
        QTRY_VERIFY_WITH_TIMEOUT(mom->isOnline(), 10000);
        Buddy *minjun = buddies->findByLoginId(QStringLiteral("minjun@zemvik.example"));
        // Checked only when the list has this buddy.
        if (minjun) {
            QVERIFY(!minjun->isOnline());
        }

        const QString userDb = window.session()->userPath() + QStringLiteral("local_user.db");
        const QStringList rows = userRows(userDb);
        // One row for each buddy plus one for the user's own account, whose ID is checked at 265.
        QCOMPARE(rows.size(), buddies->count() + 1);
        QSet<QString> ids;
        // The first '|' field of a row is its ID, which is compared with the buddies' login IDs.
        for (const QString &row : rows) {
            ids.insert(row.section(QLatin1Char('|'), 0, 0));
        }
        QVERIFY(ids.contains(account->ownId()));
        for (const Buddy *buddy : *buddies) {
            QVERIFY2(ids.contains(buddy->loginId), qPrintable(buddy->loginId));
        }
        QVERIFY(rows.contains(QStringLiteral("haeun@zemvik.example|박하은|엄마|박하은 <haeun@zemvik.example>")));
    }
};

// Builds the application object and runs each private slot as a test, initTestCase first.
QTEST_MAIN(EndToEndTest)

#include "endtoendtest.moc"
