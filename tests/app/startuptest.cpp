// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "startup.h"
#include "kzemvik.h"
#include "recordingboxes.h"
#include "settings.h"

#include <KAboutData>
#include <KLocalizedString>
#include <KStandardAction>
#include <KStandardGuiItem>
#include <QAction>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace
{
//! A main window whose initialisation fails, as when a connection cannot be set up.
class FailingWindow : public KZemvik
{
public:
    // Returning false here sends Startup::runMainWindow down its failure path, so the tests can
    // check the exit status and what becomes of the window without a real initialisation.
    bool initialize() override
    {
        return false;
    }
};
}

class StartupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Test mode keeps settings and data paths away from the user's own files. The translation
    // domain and the about data are set before the translations load, because the about action's
    // text is built from the display name given here. The check on the loaded list matters: if it
    // were empty, every row below would compare untranslated English text.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain("kzemvik");
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
        Settings::reset();
        QVERIFY(!Startup::loadKoreanTranslations().isEmpty());
    }

    //! The test runs under an English locale (see CMakeLists.txt).
    void standardTextsAreKorean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("korean");
        // The buttons come from Qt itself, so their texts show whether Qt's own catalogue was
        // loaded and not only the application's.
        const QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        QTest::newRow("Qt button Yes") << buttons.button(QDialogButtonBox::Yes)->text() << QStringLiteral("예(&Y)");
        QTest::newRow("Qt button Cancel") << buttons.button(QDialogButtonBox::Cancel)->text() << QStringLiteral("취소");
        QTest::newRow("KDE button OK") << KStandardGuiItem::ok().text() << QStringLiteral("확인(&O)");
        QTest::newRow("KDE button Close") << KStandardGuiItem::close().text() << QStringLiteral("닫기(&C)");
        QTest::newRow("font dialog") << QFontDialog().windowTitle() << QStringLiteral("글꼴 선택");
        QTest::newRow("colour dialog") << QColorDialog().windowTitle() << QStringLiteral("색 선택");
        QTest::newRow("file dialog") << QFileDialog(nullptr, QString()).windowTitle() << QStringLiteral("열기");
        // With no receiver or slot the action has no parent, so the unique_ptr is what deletes it
        // once its text has been read.
        std::unique_ptr<QAction> quit(KStandardAction::quit(nullptr, nullptr, nullptr));
        QTest::newRow("quit action") << quit->text() << QStringLiteral("끝내기(&Q)");
        std::unique_ptr<QAction> keys(KStandardAction::keyBindings(nullptr, nullptr, nullptr));
        QTest::newRow("shortcuts action") << keys->text() << QStringLiteral("키보드 단축키 설정(&H)...");
        std::unique_ptr<QAction> about(KStandardAction::aboutApp(nullptr, nullptr, nullptr));
        // The expected text carries the display name set through KAboutData in initTestCase.
        QTest::newRow("about action") << about->text() << QStringLiteral("Zemvik 메신저 정보(&A)");
    }

    void standardTextsAreKorean()
    {
        QFETCH(QString, text);
        QFETCH(QString, korean);
        QCOMPARE(text, korean);
    }

    void failedInitialisationEndsTheProgram()
    {
        RecordingBoxes boxes;
        // Had the event loop been entered, this would end it with status 0.
        QTimer::singleShot(3000, qApp, [] {
            QCoreApplication::exit(0);
        });
        // A QPointer turns null when its object is destroyed, so the later isNull check proves
        // runMainWindow deleted the window.
        QPointer<KZemvik> window = new FailingWindow;
        // A result of 1, not the 0 the timer would cause, shows the function returned without
        // running the event loop.
        QCOMPARE(Startup::runMainWindow(window, false), 1);
        QVERIFY(window.isNull());
    }

    void workingWindowRunsUntilQuit()
    {
        RecordingBoxes boxes;
        QPointer<KZemvik> window = new KZemvik;
        // A zero-delay timer fires on the first pass of the event loop that runMainWindow starts,
        // so status 7 can only come back through that loop; 7 differs from both the failure status
        // 1 and the timer's 0.
        QTimer::singleShot(0, qApp, [] {
            QCoreApplication::exit(7);
        });
        QCOMPARE(Startup::runMainWindow(window, false), 7);
        // The window is gone once the loop has ended, whatever the exit status.
        QVERIFY(window.isNull());
    }
};

QTEST_MAIN(StartupTest)
#include "startuptest.moc"
