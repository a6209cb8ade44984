// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "soundconfig.h"
#include "eventsounds.h"
#include "recordingsoundplayer.h"
#include "settings.h"

#include <KConfig>
#include <KConfigGroup>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace
{
using Event = Settings::SoundEvent;

//! The group "Sound" as the file holds it.
KConfigGroup storedSound(const KConfig &file)
{
    // The group refers to the KConfig passed in, so that object must outlive the returned group.
    return file.group("Sound");
}
}

// Drives the real SoundConfig dialog over an EventSounds that plays through a recording player.
// init builds a new EventSounds and a new dialog after writing known settings, and cleanup
// destroys them, so no test sees another test's edits.
class SoundConfigTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    // Records the paths it is asked to play and makes no sound. Members are destroyed in reverse
    // order, so it outlives m_sounds, which holds a pointer to it.
    RecordingSoundPlayer m_player;
    std::unique_ptr<EventSounds> m_sounds;
    // Built from m_sounds.get(), which is why cleanup resets it before m_sounds.
    std::unique_ptr<SoundConfig> m_dialog;
    // Filled by openUrl, the handler that QDesktopServices calls for http links.
    QList<QUrl> m_opened;

    // Only a.wav and b.wav are created (in initTestCase); any other name gives a path to a missing
    // file.
    QString wav(const char *name) const
    {
        return m_home.filePath(QLatin1String(name));
    }

    // Looks a control up by its object name. When none is found, the name is logged and null is
    // returned, so the output shows which control was missing.
    template<typename T>
    T *control(const char *name) const
    {
        auto *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget) {
            qWarning() << "no control" << name;
        }
        return widget;
    }

    //! "파일찾기", and the chooser's answer.
    QFileDialog *openChooser()
    {
        // Clicking the button creates the chooser as a child of the dialog; it is found by its
        // object name, which differs from the window title checked in fileChooser. The result is
        // null if no chooser appeared.
        control<QPushButton>("fileButton")->click();
        return m_dialog->findChild<QFileDialog *>(QStringLiteral("소리파일 선택"));
    }

    // Emits the chooser's selection signal directly and then rejects it, so the test relies on the
    // dialog taking the path from the signal, not from an accepted chooser. On failure, QVERIFY
    // leaves only this helper; QtTest still records the failure.
    void choose(const QString &path)
    {
        QFileDialog *chooser = openChooser();
        QVERIFY(chooser);
        Q_EMIT chooser->fileSelected(path);
        chooser->reject();
    }

    //! What the file says for one event.
    QPair<bool, QString> storedEvent(const char *flagKey, const char *fileKey) const
    {
        // Opens the file anew as SimpleConfig, so only this file is read and never Settings'
        // cached handle. The result is what is really on disk.
        const KConfig file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"), KConfig::SimpleConfig);
        // A missing key reads as false and an empty path.
        return {storedSound(file).readEntry(flagKey, false), storedSound(file).readEntry(fileKey, QString())};
    }

public Q_SLOTS:
    // setUrlHandler calls this method by name, so it must be a slot.
    void openUrl(const QUrl &url)
    {
        m_opened << url;
    }

private Q_SLOTS:
    // Test mode sends QStandardPaths to test-specific folders under the temporary HOME, so
    // kzemvikrc lives there. The wav files hold only "RIFF", because the tests need just files
    // that exist.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        for (const char *name : {"a.wav", "b.wav"}) {
            QFile file(wav(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }

    void cleanupTestCase()
    {
        // Removes the handler while this object still exists, so no later http link reaches a
        // destroyed receiver.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void init()
    {
        // Deletes the file and resets the handle, then writes known values: sound off, every event
        // off with a.wav. The Cancel case compares against those values.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
        Settings::setUseSound(false);
        Settings::setAlarmUseSound(false);
        // Assumes the events are numbered 0 to EventCount-1.
        for (int i = 0; i < SoundConfig::EventCount; ++i) {
            Settings::setSound(static_cast<Event>(i), false, wav("a.wav"));
        }
        m_player.played.clear();
        // Created after the settings are written, so the sounds and the dialog start from these
        // values.
        m_sounds = std::make_unique<EventSounds>(&m_player);
        m_dialog = std::make_unique<SoundConfig>(m_sounds.get());
    }

    void cleanup()
    {
        // The dialog goes first because it was given the EventSounds pointer.
        m_dialog.reset();
        m_sounds.reset();
    }

    // Showing reads every key: the switch, each event's flag and file, in the list's order.
    void showsWhatIsStored()
    {
        // Odd events are switched on and even ones off, and each event gets its own file e<i>.wav,
        // so a swapped flag or file key would show up. For example, event 1 must be checked and
        // show e1.wav.
        Settings::setUseSound(true);
        for (int i = 0; i < SoundConfig::EventCount; ++i) {
            Settings::setSound(static_cast<Event>(i), i % 2 == 1, m_home.filePath(QStringLiteral("e%1.wav").arg(i)));
        }
        m_dialog->show();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("소리 - 고급설정"));
        QVERIFY(control<QGroupBox>("useSoundGroupBox")->isChecked());
        QCOMPARE(control<QGroupBox>("useSoundGroupBox")->title(), QStringLiteral("소리 사용함"));
        auto *list = control<QTreeWidget>("soundListView");
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Column 1"));
        const QStringList labels{QStringLiteral("친구 접속 알림"),
                                 QStringLiteral("쪽지 받음"),
                                 QStringLiteral("파일 전송 완료"),
                                 QStringLiteral("본인 로그인"),
                                 QStringLiteral("대화 메시지 알림"),
                                 QStringLiteral("미니Kivra 새글 알림")};
        QCOMPARE(list->topLevelItemCount(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            const auto event = static_cast<Event>(i);
            QCOMPARE(list->topLevelItem(i)->text(0), labels.at(i));
            QCOMPARE(m_dialog->isEventChecked(event), i % 2 == 1);
            QCOMPARE(m_dialog->file(event), m_home.filePath(QStringLiteral("e%1.wav").arg(i)));
        }
        // The path box shows the selected event's file.
        QCOMPARE(m_dialog->selectedEvent(), int(Settings::FriendConnect));
        QCOMPARE(control<QLineEdit>("pathLineEdit")->text(), m_dialog->file(Settings::FriendConnect));
        list->setCurrentItem(list->topLevelItem(Settings::ChatRequest));
        QCOMPARE(control<QLineEdit>("pathLineEdit")->text(), m_dialog->file(Settings::ChatRequest));
        for (const char *button : {"fileButton", "playButton", "buttonOk", "buttonCancel"}) {
            QVERIFY2(control<QPushButton>(button)->isEnabled(), button);
        }
    }

    // "파일찾기" starts in the path's folder (the sound folder without a path) and takes a chosen file.
    void fileChooser_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("startFolder");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        // Each row gives the stored path, the folder the chooser must open in, the path chosen,
        // and the path the dialog must show afterwards.
        QTest::newRow("in the file's folder") << wav("a.wav") << m_home.path() << wav("b.wav") << wav("b.wav");
        QTest::newRow("no file: the sound folder") << QString() << Settings::soundDirectory() << wav("b.wav") << wav("b.wav");
        // A chosen path of blanks only is ignored, and the old a.wav stays.
        QTest::newRow("blanks are no choice") << wav("a.wav") << m_home.path() << QStringLiteral("  ") << wav("a.wav");
    }

    void fileChooser()
    {
        QFETCH(QString, file);
        QFETCH(QString, startFolder);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        Settings::setUseSound(true);
        Settings::setSound(Settings::FriendConnect, false, file);
        m_dialog->show();
        QFileDialog *chooser = openChooser();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("파일선택"));
        QCOMPARE(chooser->nameFilters(), QStringList{QStringLiteral("소리파일 (*.wav)")});
        // Both sides are canonicalised, because the chooser may report the same folder with a
        // trailing slash or through a link.
        QCOMPARE(QDir(chooser->directory()).canonicalPath(), QDir(startFolder).canonicalPath());
        Q_EMIT chooser->fileSelected(chosen);
        chooser->reject();
        QCOMPARE(control<QLineEdit>("pathLineEdit")->text(), shown);
        QCOMPARE(m_dialog->file(Settings::FriendConnect), shown);
    }

    // OK stores the switch (both keys), the flags and the files and lets them play at once;
    // Cancel stores nothing and changes no sound.
    void okStoresCancelKeeps_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    // Switches sound on, checks ChatRequest and gives it b.wav, then closes with OK or Cancel.
    // Login is never touched, so in both cases it must still be off with a.wav.
    void okStoresCancelKeeps()
    {
        QFETCH(bool, ok);
        m_dialog->show();
        m_dialog->setUseSound(true);
        auto *list = control<QTreeWidget>("soundListView");
        list->topLevelItem(Settings::ChatRequest)->setCheckState(0, Qt::Checked);
        list->setCurrentItem(list->topLevelItem(Settings::ChatRequest));
        choose(wav("b.wav"));
        if (ok) {
            control<QPushButton>("buttonOk")->click();
        } else {
            control<QPushButton>("buttonCancel")->click();
        }
        // Both buttons close the dialog.
        QVERIFY(!m_dialog->isVisible());

        // On OK the chosen b.wav is stored; on Cancel the a.wav written in init stays.
        const QString file = ok ? wav("b.wav") : wav("a.wav");
        QCOMPARE(storedEvent("IsOnChatRequest", "ChatRequest"), qMakePair(ok, file));
        QCOMPARE(storedEvent("IsOnLogin", "Login"), qMakePair(false, wav("a.wav")));
        Settings::reset();
        QCOMPARE(Settings::useSound(), ok);
        QCOMPARE(Settings::alarmUseSound(), ok);
        // This is the same EventSounds made in init, before the dialog closed, and it must report
        // the stored values without being rebuilt.
        QCOMPARE(m_sounds->useSound(), ok);
        QCOMPARE(m_sounds->isEnabled(Settings::ChatRequest), ok);
        QCOMPARE(m_sounds->file(Settings::ChatRequest), file);
        // After OK, sound is on, the event is on and b.wav exists, so it plays; after Cancel, none
        // of that holds.
        QCOMPARE(m_sounds->play(Settings::ChatRequest), ok);

        // Shown again, the dialog shows what is stored.
        m_dialog->show();
        QCOMPARE(m_dialog->useSound(), ok);
        QCOMPARE(m_dialog->file(Settings::ChatRequest), file);
        QCOMPARE(m_dialog->isEventChecked(Settings::ChatRequest), ok);
    }

    // "들어보기" plays the path box's file, whatever the event's flag says, and only when it exists.
    void preview_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("played");
        // Only a path that is an existing file is played; a missing path, an empty path and a
        // folder produce no call to the player.
        QTest::newRow("existing file") << wav("a.wav") << QStringList{wav("a.wav")};
        QTest::newRow("missing file") << wav("gone.wav") << QStringList{};
        QTest::newRow("no file") << QString() << QStringList{};
        QTest::newRow("a folder") << m_home.path() << QStringList{};
    }

    // The event's flag is stored as off, yet the preview plays, and the dialog stays open after
    // it.
    void preview()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, played);
        Settings::setUseSound(true);
        Settings::setSound(Settings::FriendConnect, false, file);
        m_dialog->show();
        control<QPushButton>("playButton")->click();
        QCOMPARE(m_player.played, played);
        QVERIFY(m_dialog->isVisible());
    }

    // Without "소리 사용함" the events cannot be edited; without a player there is no preview.
    void offWhileSoundIsOff()
    {
        // init left sound off, so the four controls start disabled. setUseSound enables them at
        // once, without showing the dialog again.
        m_dialog->show();
        for (const char *name : {"soundListView", "pathLineEdit", "fileButton", "playButton"}) {
            QVERIFY2(!control<QWidget>(name)->isEnabled(), name);
        }
        m_dialog->setUseSound(true);
        for (const char *name : {"soundListView", "pathLineEdit", "fileButton", "playButton"}) {
            QVERIFY2(control<QWidget>(name)->isEnabled(), name);
        }
    }

    // A dialog made with a null EventSounds disables "들어보기" even while sound is on. It is a local
    // dialog, separate from m_dialog.
    void previewNeedsAPlayer()
    {
        Settings::setUseSound(true);
        SoundConfig dialog(nullptr);
        dialog.show();
        QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("playButton"))->isEnabled());
    }

    // "알림소리 다운로드" opens the service's sound page.
    void soundPageLink()
    {
        // The host is written through Settings' own handle and synced before show builds the link
        // from it.
        KConfigGroup service = Settings::config()->group("Config_Service");
        service.writeEntry("Web_Host", "web.example:8080");
        service.sync();
        m_dialog->show();
        auto *link = control<QLabel>("soundDownLabel");
        QVERIFY(link->text().contains(QStringLiteral("알림소리 다운로드")));
        // Takes the text between the first and second double quote, that is, the href value of the
        // anchor in the label.
        const QString href = link->text().section(QLatin1Char('"'), 1, 1);
        QCOMPARE(href, QStringLiteral("http://web.example:8080/bbs/skin/sound/list.php?BBSID=2"));
        m_opened.clear();
        // The label's link signal goes through QDesktopServices, which hands http URLs to openUrl.
        Q_EMIT link->linkActivated(href);
        QCOMPARE(m_opened, QList<QUrl>{QUrl(href)});
        // Removes the host again, so the following tests see no Web_Host.
        service.deleteEntry("Web_Host");
        service.sync();
    }
};

// Supplies the application object that the widgets need.
QTEST_MAIN(SoundConfigTest)
#include "soundconfigtest.moc"
