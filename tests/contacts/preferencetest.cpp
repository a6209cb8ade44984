// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "preference.h"
#include "messageboxes.h"
#include "preferencemvid.h"
#include "preferenceview.h"
#include "settings.h"

#include <KConfig>
#include <KConfigGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace
{
//! Records boxes instead of blocking in a modal dialog; answers questions as told.
class RecordingBoxes : public MessageBoxes
{
public:
    // Each box is kept as "title|text", the form the validation and link tests compare against.
    void information(QWidget *, const QString &text, const QString &title) override
    {
        shown.append(title + QLatin1Char('|') + text);
    }
    void error(QWidget *, const QString &text, const QString &title) override
    {
        shown.append(title + QLatin1Char('|') + text);
    }
    // Records the question like any other box and answers with whatever answer holds, so a test
    // can refuse a confirmation by setting it to false.
    bool questionYesNo(QWidget *, const QString &text, const QString &title) override
    {
        shown.append(title + QLatin1Char('|') + text);
        return answer;
    }
    // Boxes in the order they were raised; init clears this before each test.
    QStringList shown;
    // Reset to true by init, so a question is accepted unless a test says otherwise.
    bool answer = true;
};

// main points XDG_CONFIG_HOME at a temporary folder before the application starts, so this path
// lies inside that folder and no real configuration is read or touched.
QString rcPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc");
}

QByteArray fileBytes()
{
    QFile file(rcPath());
    // A missing or unreadable file gives an empty array, so a before-and-after comparison also
    // catches a file that appears where none existed.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

//! Sets a control the way a user would leave it.
void setControl(QWidget *widget, const QVariant &value)
{
    // Widgets are matched by type, check box first; a widget of any other type fails the running
    // test.
    if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        box->setChecked(value.toBool());
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        combo->setCurrentIndex(value.toInt());
    } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        line->setText(value.toString());
        // QLineEdit::setText clears the modified flag, so the flag is set again by hand to look
        // like typed input.
        line->setModified(true);
    } else if (auto *text = qobject_cast<QTextEdit *>(widget)) {
        text->setPlainText(value.toString());
    } else {
        QFAIL(qPrintable(QStringLiteral("no way to set ") + widget->objectName()));
    }
}

//! A value as the file holds it: a generated item by name (its default when the key is absent),
//! or any key by "group/key".
QVariant stored(const QString &name)
{
    // A fresh SimpleConfig reads only this file, without merging system files, so the value seen
    // is what is on disk, not what Settings holds in memory.
    const KConfig file(rcPath(), KConfig::SimpleConfig);
    if (name.contains(QLatin1Char('/'))) {
        // The part before the first '/' names the group and the rest is the key:
        // "Config_Connection/Proxy_Port" reads key Proxy_Port from group Config_Connection.
        return file.group(name.section(QLatin1Char('/'), 0, 0)).readEntry(name.section(QLatin1Char('/'), 1), QString());
    }
    // A bare name is looked up as a generated item, which supplies the group, the key and the
    // default used when the file lacks the key.
    KConfigSkeletonItem *item = Settings::self()->findItem(name);
    if (!item) {
        // A marker string instead of a value makes the comparison with the expected value fail
        // visibly rather than match an empty default.
        return QStringLiteral("no such item");
    }
    return file.group(item->group()).readEntry(item->key(), item->getDefault());
}

//! The signals OK may send to apply a change at once; each test says which ones it expects.
const char *const s_announcements[] = {
    "changeNick(QString)",
    "alwaysTop(bool)",
    "refreshBuddyList()",
    "onlyPermitChat(bool)",
    "onlyFriendMemo(bool)",
    "updateAwayTime()",
    "sendLockBuddy(QString)",
    "sendUnlockBuddy(QString)",
    "emoticonShow(bool)",
    "namingChanged(int)",
};

// Holds one spy per entry of s_announcements, in the table's order.
struct Announcements {
    explicit Announcements(QObject *dialog)
    {
        for (const char *signature : s_announcements) {
            // The leading "2" is the code Qt's SIGNAL macro puts in front of a signal signature,
            // so each spy connects by name.
            spies.emplace_back(std::make_unique<QSignalSpy>(dialog, QByteArray(QByteArray("2") + signature).constData()));
        }
    }
    //! "name(args)=count" for every signal that was sent.
    QStringList sent() const
    {
        // Only spies that caught something are listed, in table order rather than the order of
        // emission, for example "alwaysTop(bool)=1".
        QStringList result;
        for (size_t i = 0; i < spies.size(); ++i) {
            if (!spies[i]->isEmpty()) {
                result << QLatin1String(s_announcements[i]) + QLatin1Char('=') + QString::number(spies[i]->count());
            }
        }
        return result;
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};
}

class PreferenceTest : public QObject
{
    Q_OBJECT
private:
    // Owned by the test object and installed as the MessageBoxes instance for the whole run.
    std::unique_ptr<RecordingBoxes> m_boxes;
    // URLs the http handler hands to openUrl; cleared in init.
    QList<QUrl> m_opened;

    template<typename T>
    T *control(QWidget *dialog, const char *name)
    {
        // Looks a child up by object name and type; a miss only logs the name and returns null, so
        // the following use shows which control was absent.
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        if (!widget) {
            qWarning() << "no control" << name;
        }
        return widget;
    }

    static void freshFile()
    {
        // Settings is reset both before and after the file is removed, so the next read starts
        // with no file in place.
        Settings::reset();
        QFile::remove(rcPath());
        Settings::reset();
    }

    static QList<PrivacyEntry> people()
    {
        // Besides login id and display name each entry carries three flags; only the entry with
        // the first flag set is listed as blocked when the dialog opens.
        PrivacyEntry mother{QStringLiteral("haeun@zemvik.example"), QStringLiteral("엄마"), false, true, true};
        // A name holding "(" and "@" of its own: the entry still knows whose it is.
        PrivacyEntry tricky{QStringLiteral("tricky@zemvik.example"), QStringLiteral("a@b (회사)"), false, true, false};
        PrivacyEntry blocked{QStringLiteral("spam@zemvik.example"), QStringLiteral("광고"), true, false, true};
        PrivacyEntry stranger{QStringLiteral("fan@zemvik.example"), QStringLiteral("팬"), false, false, true};
        // This order differs from list order: the dialog lists the allowed entries sorted by their
        // text, after the special entry.
        return {mother, tricky, blocked, stranger};
    }

    static QStringList texts(QListWidget *list)
    {
        // Item texts in display order.
        QStringList result;
        for (int i = 0; i < list->count(); ++i) {
            result << list->item(i)->text();
        }
        return result;
    }

    static void select(QListWidget *list, const QString &text)
    {
        // Exactly one exact match is required, so a missing or duplicated entry fails with the
        // text it looked for.
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(text));
        list->setCurrentItem(found.first());
    }

    // Builds the dialog as a session would: profile id, privacy entries and current nickname are
    // set before show, and show loads the stored settings into the controls.
    std::unique_ptr<Preference> shownDialog(bool signedIn = true)
    {
        auto dialog = std::make_unique<Preference>();
        dialog->setProfileId(QStringLiteral("kim@zemvik.example"));
        dialog->setPrivacyEntries(people());
        dialog->slotSetNick(QStringLiteral("김 *^^*"));
        // Signed out, the service-bound controls stay disabled; signedOut checks which.
        if (signedIn) {
            dialog->setSignedIn();
        }
        dialog->show();
        return dialog;
    }

private Q_SLOTS:
    // Boxes are recorded instead of shown as modal dialogs, and http links go to openUrl instead
    // of a browser.
    void initTestCase()
    {
        m_boxes = std::make_unique<RecordingBoxes>();
        MessageBoxes::setInstance(m_boxes.get());
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }

    void cleanupTestCase()
    {
        // Both hooks are removed before m_boxes, which owns the box recorder, goes away with the
        // test object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        MessageBoxes::setInstance(nullptr);
    }

    void init()
    {
        // Runs before every test function and every data row, so each starts from an absent
        // configuration file.
        freshFile();
        // Values that let OK pass whatever a row turns on.
        Settings::setAwayMessage(QStringLiteral("잠시 자리 비움"));
        Settings::setProxyServer(QStringLiteral("proxy.local"));
        m_boxes->shown.clear();
        m_boxes->answer = true;
        m_opened.clear();
    }

    void openUrl(const QUrl &url)
    {
        m_opened << url;
    }

    // Load, change one control, OK: the key is in the file and exactly its announcement is sent.
    void roundTrip_data()
    {
        // Each row names the control to change, the value to put in it, the stored key to read
        // back, the value expected there and the announcements OK must send.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("announced");

        const QStringList none;
        // Rows are named "control key", which keeps names distinct where one control feeds two
        // keys.
        auto row = [](const char *control, const QVariant &value, const char *key, const QVariant &expected, const QStringList &announced) {
            QTest::newRow(qPrintable(QLatin1String(control) + QLatin1Char(' ') + QLatin1String(key)))
                << QString::fromLatin1(control) << value << QString::fromLatin1(key) << expected << announced;
        };
        row("kcfg_AutoRun", true, "AutoRun", true, none);
        row("kcfg_HideStart", true, "HideStart", true, none);
        row("kcfg_AlwaysTop", true, "AlwaysTop", true, {QStringLiteral("alwaysTop(bool)=1")});
        row("kcfg_UseEmoticonBuddyList", false, "UseEmoticonBuddyList", false, {QStringLiteral("emoticonShow(bool)=1")});
        row("kcfg_BuddyListType", 0, "BuddyListType", 0, {QStringLiteral("namingChanged(int)=1")});
        row("kcfg_DownPath", QStringLiteral("/srv/받은 파일"), "DownPath", QStringLiteral("/srv/받은 파일"), none);
        // The nickname lives in a per-profile group named after the profile id that shownDialog
        // sets, and is read back as "group/key".
        row("nickLineEdit",
            QStringLiteral("새 대화명 :)"),
            "Profile_kim@zemvik.example/Nick",
            QStringLiteral("새 대화명 :)"),
            {QStringLiteral("changeNick(QString)=1")});
        row("kcfg_UseAwayTime", true, "UseAwayTime", true, {QStringLiteral("updateAwayTime()=1")});
        // The minutes field holds text but AwayTime is stored as a number: "25" reads back as 25.
        row("lineEdit10", QStringLiteral("25"), "AwayTime", 25, {QStringLiteral("updateAwayTime()=1")});
        row("kcfg_AlarmBuddyConnect", true, "AlarmBuddyConnect", true, none);
        row("kcfg_AlarmChatStart", true, "AlarmChatStart", true, none);
        row("kcfg_AlarmNewMemo", true, "AlarmNewMemo", true, none);
        row("kcfg_ActionReceiveMemo", 1, "ActionReceiveMemo", 1, none);
        row("kcfg_AlarmUseSound", true, "AlarmUseSound", true, none);
        // The same check box is also written under the UseSound key, with the same value.
        row("kcfg_AlarmUseSound", true, "UseSound", true, none);
        row("kcfg_UseAwayMessage", true, "UseAwayMessage", true, none);
        row("kcfg_UseAwayMessageBusy", true, "UseAwayMessageBusy", true, none);
        row("textEdit1", QStringLiteral("회의 중\n곧 돌아옵니다"), "AwayMessage", QStringLiteral("회의 중\n곧 돌아옵니다"), none);
        row("kcfg_SaveChatLog", 1, "SaveChatLog", 1, none);
        row("kcfg_UseChatEmoticon", false, "UseChatEmoticon", false, none);
        row("kcfg_AttachReplyMemo", false, "AttachReplyMemo", false, none);
        row("kcfg_AttachAllReplyMemo", false, "AttachAllReplyMemo", false, none);
        row("kcfg_AttachForwardMemo", false, "AttachForwardMemo", false, none);
        // One privacy check box stores AllowOnlyPermitChat and, in the next row, its opposite
        // under AllowOther.
        row("allowUserCheckBox", true, "AllowOnlyPermitChat", true, {QStringLiteral("onlyPermitChat(bool)=1")});
        row("allowUserCheckBox", true, "AllowOther", false, {QStringLiteral("onlyPermitChat(bool)=1")});
        row("kcfg_AllowOnlyFriendMemo", true, "AllowOnlyFriendMemo", true, {QStringLiteral("onlyFriendMemo(bool)=1")});
        row("kcfg_UseProxy", true, "UseProxy", true, none);
        row("kcfg_ProxyType", 2, "ProxyType", 2, none);
        row("kcfg_ProxyServer", QStringLiteral("proxy.example"), "ProxyServer", QStringLiteral("proxy.example"), none);
        // The proxy port is read back raw from its group, so "3128" is compared as text.
        row("portLineEdit", QStringLiteral("3128"), "Config_Connection/Proxy_Port", QStringLiteral("3128"), none);
        row("kcfg_ProxyId", QStringLiteral("kim"), "ProxyId", QStringLiteral("kim"), none);
        row("kcfg_ProxyPassword", QStringLiteral("비밀 1"), "ProxyPassword", QStringLiteral("비밀 1"), none);
        // The peer-to-peer port, in contrast, reads back as the number 6000.
        row("p2pPortLineEdit", QStringLiteral("6000"), "P2pPort", 6000, none);
    }

    void roundTrip()
    {
        QFETCH(QString, control);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, announced);

        auto dialog = shownDialog();
        Announcements spies(dialog.get());
        QWidget *widget = dialog->findChild<QWidget *>(control);
        QVERIFY(widget);
        setControl(widget, value);
        dialog->accept();
        // OK must close the dialog; if it does not, the boxes shown explain which check stopped
        // it.
        QVERIFY2(!dialog->isVisible(), qPrintable(m_boxes->shown.join(QLatin1Char('\n'))));
        QCOMPARE(spies.sent(), announced);
        QCOMPARE(stored(key), expected);
        // The stored file must not be readable by group or others, since it may hold the proxy
        // password.
        QCOMPARE(QFileInfo(rcPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

        // Shown again, the dialog holds what was stored.
        auto again = shownDialog();
        QWidget *shown = again->findChild<QWidget *>(control);
        if (auto *box = qobject_cast<QCheckBox *>(shown)) {
            QCOMPARE(box->isChecked(), value.toBool());
        } else if (auto *combo = qobject_cast<QComboBox *>(shown)) {
            QCOMPARE(combo->currentIndex(), value.toInt());
        } else if (auto *line = qobject_cast<QLineEdit *>(shown); line && control != QLatin1String("nickLineEdit")) {
            QCOMPARE(line->text(), value.toString());
        } else if (auto *text = qobject_cast<QTextEdit *>(shown)) {
            QCOMPARE(text->toPlainText(), value.toString());
        }
    }

    // OK without an edit writes nothing and announces nothing, also over a file full of non-defaults.
    void nothingEditedChangesNothing_data()
    {
        // The second row starts from a stored file in the test data, so values that differ from
        // the defaults must survive an OK without edits.
        QTest::addColumn<bool>("storedFile");
        QTest::newRow("defaults") << false;
        QTest::newRow("a file of an earlier version") << true;
    }

    void nothingEditedChangesNothing()
    {
        QFETCH(bool, storedFile);
        if (storedFile) {
            Settings::reset();
            QFile::remove(rcPath());
            QVERIFY(QFile::copy(QStringLiteral(KZEMVIK_TEST_DATA_DIR "/settings/kzemvikrc"), rcPath()));
            // Owner read and write only, the mode roundTrip requires of every stored file.
            QFile::setPermissions(rcPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            Settings::reset();
        }
        // Compared byte for byte: rewriting even the same values would fail.
        const QByteArray before = fileBytes();
        auto dialog = shownDialog();
        Announcements spies(dialog.get());
        dialog->accept();
        QVERIFY2(!dialog->isVisible(), qPrintable(m_boxes->shown.join(QLatin1Char('\n'))));
        QCOMPARE(spies.sent(), QStringList());
        QCOMPARE(fileBytes(), before);
    }

    // Edits a setting, the away minutes, the nickname, the download folder and the privacy lists,
    // then cancels; none of it may reach the file or be announced.
    void cancelStoresNothing()
    {
        const QByteArray before = fileBytes();
        auto dialog = shownDialog();
        Announcements spies(dialog.get());
        setControl(control<QCheckBox>(dialog.get(), "kcfg_AlwaysTop"), true);
        setControl(control<QLineEdit>(dialog.get(), "lineEdit10"), QStringLiteral("33"));
        setControl(control<QLineEdit>(dialog.get(), "nickLineEdit"), QStringLiteral("바뀐 이름"));
        dialog->slotSetDownPath(QStringLiteral("/tmp"));
        select(control<QListWidget>(dialog.get(), "allowUserListBox"), QStringLiteral("엄마(haeun@zemvik.example)"));
        dialog->slotAddLock();
        dialog->reject();
        QCOMPARE(spies.sent(), QStringList());
        QCOMPARE(fileBytes(), before);
        // Shown again: the stored values, not the abandoned edits.
        dialog->show();
        // Showing again reloads the stored values into the same dialog object.
        QVERIFY(!control<QCheckBox>(dialog.get(), "kcfg_AlwaysTop")->isChecked());
        // 10 is the away minutes a fresh file yields, the same value awayMinutes expects when the
        // field is emptied.
        QCOMPARE(control<QLineEdit>(dialog.get(), "lineEdit10")->text(), QStringLiteral("10"));
        // The move made by slotAddLock is dropped: only the entry blocked from the start is
        // listed.
        QCOMPARE(texts(control<QListWidget>(dialog.get(), "lockedUserListBox")), QStringList{QStringLiteral("광고(spam@zemvik.example)")});
    }

    // Every page checks what it holds before anything is stored.
    void validation_data()
    {
        // page is the index the dialog must switch to, in the order pages lists them: 3 is the
        // message page and 6 the connection page.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");

        const QString noMessage = QStringLiteral("환경설정|입력된 부재 중 메시지가 없습니다.");
        const QString badPort = QStringLiteral("환경설정|포트는 1부터 65535 사이의 숫자로 입력하세요.");
        QTest::newRow("away message empty") << QStringLiteral("textEdit1") << QVariant(QStringLiteral(" \n ")) << noMessage << 3;
        QTest::newRow("proxy without server") << QStringLiteral("kcfg_ProxyServer") << QVariant(QStringLiteral(" "))
                                              << QStringLiteral("환경설정|프록시 서버를 입력하세요.") << 6;
        // 70000 is above the largest port, 65535.
        QTest::newRow("proxy port too big") << QStringLiteral("portLineEdit") << QVariant(QStringLiteral("70000")) << badPort << 6;
        QTest::newRow("proxy port not a number") << QStringLiteral("portLineEdit") << QVariant(QStringLiteral("80a")) << badPort << 6;
        QTest::newRow("P2P port zero") << QStringLiteral("p2pPortLineEdit") << QVariant(QStringLiteral("0")) << badPort << 6;
        // An empty P2P port is rejected, unlike an emptied proxy port, which proxyPortEmptied
        // accepts.
        QTest::newRow("P2P port empty") << QStringLiteral("p2pPortLineEdit") << QVariant(QString()) << badPort << 6;
    }

    void validation()
    {
        QFETCH(QString, control);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        QFETCH(int, page);

        const QByteArray before = fileBytes();
        auto dialog = shownDialog();
        // Away message and proxy are turned on so their checks apply; AutoRun is a valid change
        // that must not be stored either.
        setControl(dialog->findChild<QCheckBox *>(QStringLiteral("kcfg_UseAwayMessage")), true);
        setControl(dialog->findChild<QCheckBox *>(QStringLiteral("kcfg_UseProxy")), true);
        setControl(dialog->findChild<QCheckBox *>(QStringLiteral("kcfg_AutoRun")), true);
        QWidget *widget = dialog->findChild<QWidget *>(control);
        setControl(widget, value);
        dialog->accept();
        QVERIFY(dialog->isVisible());
        // Only one box appears, for the failing field.
        QCOMPARE(m_boxes->shown, QStringList{message});
        QCOMPARE(dialog->currentPage(), page);
        QCOMPARE(fileBytes(), before); // not even the valid pages
    }

    // The away minutes stay a whole number from 0 to 999: anything else brings back the last good text.
    void awayMinutes_data()
    {
        // pasted is set in one go over a previous "10"; typed goes in key by key; shown is the
        // field afterwards and storedMinutes what OK writes.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("storedMinutes");

        // Pasted "1a" is refused whole and the previous "10" comes back, while typed "1a" keeps
        // the "1" and refuses only the letter.
        QTest::newRow("1a pasted") << QStringLiteral("1a") << QString() << QStringLiteral("10") << 10;
        QTest::newRow("1a typed") << QString() << QStringLiteral("1a") << QStringLiteral("1") << 1;
        QTest::newRow("negative") << QStringLiteral("-5") << QString() << QStringLiteral("10") << 10;
        // Four pasted digits keep the first three, so 1000 becomes 100.
        QTest::newRow("four digits keep three") << QStringLiteral("1000") << QString() << QStringLiteral("100") << 100;
        QTest::newRow("fraction") << QStringLiteral("1.5") << QString() << QStringLiteral("10") << 10;
        QTest::newRow("blank inside") << QStringLiteral(" 5") << QString() << QStringLiteral("10") << 10;
        QTest::newRow("zero") << QStringLiteral("0") << QString() << QStringLiteral("0") << 0;
        QTest::newRow("most") << QStringLiteral("999") << QString() << QStringLiteral("999") << 999;
        // An empty field stores nothing new, leaving the 10 in place.
        QTest::newRow("emptied keeps the stored minutes") << QString() << QString() << QString() << 10;
    }

    void awayMinutes()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, storedMinutes);

        auto dialog = shownDialog();
        auto *minutes = control<QLineEdit>(dialog.get(), "lineEdit10");
        minutes->clear();
        if (!pasted.isEmpty()) {
            // Setting "10" first gives the field a last good text to fall back on.
            minutes->setText(QStringLiteral("10"));
            minutes->setText(pasted);
        }
        // An empty typed string sends no keys.
        QTest::keyClicks(minutes, typed);
        QCOMPARE(minutes->text(), shown);
        dialog->accept();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(stored(QStringLiteral("AwayTime")).toInt(), storedMinutes);
    }

    // Lists: a buddy moved with "차단>>" is blocked with OK; the special entry follows the box and
    // blocks nobody by itself.
    void privacyLists()
    {
        auto dialog = shownDialog();
        auto *allowed = control<QListWidget>(dialog.get(), "allowUserListBox");
        auto *locked = control<QListWidget>(dialog.get(), "lockedUserListBox");
        auto *box = control<QCheckBox>(dialog.get(), "allowUserCheckBox");
        // The special entry comes first, then the entries sorted by text; the name holding "(" and
        // "@" keeps its own id in the trailing parentheses.
        QCOMPARE(texts(allowed),
                 (QStringList{QStringLiteral("다른 모든 사용자"),
                              QStringLiteral("a@b (회사)(tricky@zemvik.example)"),
                              QStringLiteral("엄마(haeun@zemvik.example)"),
                              QStringLiteral("팬(fan@zemvik.example)")}));
        QCOMPARE(texts(locked), QStringList{QStringLiteral("광고(spam@zemvik.example)")});
        QVERIFY(!box->isChecked());

        Announcements spies(dialog.get());
        QSignalSpy lockedIds(dialog.get(), &Preference::sendLockBuddy);
        QSignalSpy unlockedIds(dialog.get(), &Preference::sendUnlockBuddy);
        select(allowed, QStringLiteral("다른 모든 사용자"));
        dialog->slotAddLock();
        // Moving the special entry to the blocked list checks the box and puts the entry at the
        // top of that list.
        QVERIFY(box->isChecked());
        QCOMPARE(locked->item(0)->text(), QStringLiteral("다른 모든 사용자"));
        select(allowed, QStringLiteral("a@b (회사)(tricky@zemvik.example)"));
        dialog->slotAddLock();
        select(locked, QStringLiteral("광고(spam@zemvik.example)"));
        dialog->slotAddUnlock();
        QCOMPARE(spies.sent(), QStringList()); // nothing leaves before OK

        dialog->accept();
        // OK sends one lock for the moved buddy and one unlock for the entry moved back, each with
        // the login id alone.
        QCOMPARE(lockedIds.count(), 1);
        QCOMPARE(lockedIds.first().first().toString(), QStringLiteral("tricky@zemvik.example"));
        QCOMPARE(unlockedIds.count(), 1);
        QCOMPARE(unlockedIds.first().first().toString(), QStringLiteral("spam@zemvik.example"));
        // sent() reports in table order, so this checks which signals fired and how often, not
        // their order.
        QCOMPARE(spies.sent(),
                 (QStringList{QStringLiteral("refreshBuddyList()=1"),
                              QStringLiteral("onlyPermitChat(bool)=1"),
                              QStringLiteral("sendLockBuddy(QString)=1"),
                              QStringLiteral("sendUnlockBuddy(QString)=1")}));
        // A checked box means other users are not allowed, stored as AllowOther false.
        QCOMPARE(stored(QStringLiteral("AllowOther")).toBool(), false);

        // Unchecking the box brings the special entry back and nobody else.
        auto again = shownDialog();
        // The new dialog gets the same entries again from people(); only the box state comes from
        // the stored AllowOther.
        auto *box2 = control<QCheckBox>(again.get(), "allowUserCheckBox");
        QVERIFY(box2->isChecked());
        box2->setChecked(false);
        QCOMPARE(control<QListWidget>(again.get(), "allowUserListBox")->item(0)->text(), QStringLiteral("다른 모든 사용자"));
        // Unchecking restores the special entry only; the blocked list keeps its one entry.
        QCOMPARE(control<QListWidget>(again.get(), "lockedUserListBox")->count(), 1);
    }

    // The list menu: what may be done to whom.
    void privacyMenu_data()
    {
        // addEnabled and deleteEnabled are the expected states of those two actions, moveText the
        // label of the move action for that list.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("blockedList");
        QTest::addColumn<bool>("addEnabled");
        QTest::addColumn<bool>("deleteEnabled");
        QTest::addColumn<QString>("moveText");

        QTest::newRow("buddy, both ways") << QStringLiteral("엄마(haeun@zemvik.example)") << false << false << false
                                          << QStringLiteral("차단된 친구 목록으로 이동");
        QTest::newRow("only on their list") << QStringLiteral("팬(fan@zemvik.example)") << false << true << false
                                            << QStringLiteral("차단된 친구 목록으로 이동");
        QTest::newRow("blocked, not a buddy") << QStringLiteral("광고(spam@zemvik.example)") << true << true << false
                                              << QStringLiteral("허용된 친구 목록으로 이동");
    }

    void privacyMenu()
    {
        QFETCH(QString, entry);
        QFETCH(bool, blockedList);
        QFETCH(bool, addEnabled);
        QFETCH(bool, deleteEnabled);
        QFETCH(QString, moveText);

        auto dialog = shownDialog();
        auto *list = control<QListWidget>(dialog.get(), blockedList ? "lockedUserListBox" : "allowUserListBox");
        QListWidgetItem *item = list->findItems(entry, Qt::MatchExactly).value(0);
        QVERIFY(item);
        // The signal is emitted by hand at the item's centre instead of sending a right click.
        Q_EMIT list->customContextMenuRequested(list->visualItemRect(item).center());
        auto *menu = dialog->findChild<QMenu *>(QStringLiteral("privacyMenu"));
        // QTRY_VERIFY waits until the menu shows, in case it opens after the signal returns.
        QTRY_VERIFY(menu->isVisible());
        auto action = [menu](const char *name) {
            return menu->findChild<QAction *>(QLatin1String(name));
        };
        QCOMPARE(action("profileAction")->text(), entry + QStringLiteral("님의 프로필 보기"));
        QVERIFY(!action("profileAction")->isEnabled()); // nobody shows profiles here
        QCOMPARE(action("addEtcAction")->isEnabled(), addEnabled);
        QCOMPARE(action("deleteAction")->isEnabled(), deleteEnabled);
        QCOMPARE(action("moveAction")->text(), moveText);
        menu->close();
    }

    void deleteFromMenu()
    {
        auto dialog = std::make_unique<Preference>();
        // One blocked entry with no other flag set, the only one in a dialog set up without a
        // profile id or nickname.
        PrivacyEntry gone{QStringLiteral("old@zemvik.example"), QStringLiteral("옛 친구"), true, false, false};
        dialog->setPrivacyEntries({gone});
        dialog->setSignedIn();
        dialog->show();
        QSignalSpy deleted(dialog.get(), &Preference::sendRealDelete);
        QSignalSpy profile(dialog.get(), &Preference::showProfile);
        auto *list = control<QListWidget>(dialog.get(), "lockedUserListBox");
        Q_EMIT list->customContextMenuRequested(list->visualItemRect(list->item(0)).center());
        auto *menu = dialog->findChild<QMenu *>(QStringLiteral("privacyMenu"));
        // For this entry the profile action is enabled, and triggering it sends the entry's login
        // id.
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("profileAction"))->isEnabled());
        menu->findChild<QAction *>(QStringLiteral("profileAction"))->trigger();
        QCOMPARE(profile.count(), 1);
        QCOMPARE(profile.first().first().toString(), gone.loginId);
        menu->findChild<QAction *>(QStringLiteral("deleteAction"))->trigger();
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.first().first().toString(), gone.loginId);
        // Deleting removes the entry from the list at once, besides sending its id.
        QCOMPARE(list->count(), 0);
    }

    // Which proxy fields can be filled, by type; the HTTP type needs no warning any more.
    void proxyFields_data()
    {
        QTest::addColumn<bool>("useProxy");
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<bool>>("enabled"); // server, port, user, password

        // With the proxy off every field is disabled, whatever type is selected.
        QTest::newRow("off") << false << 1 << QList<bool>{false, false, false, false};
        // SOCKS 4 takes no user name or password.
        QTest::newRow("SOCKS 4") << true << 0 << QList<bool>{true, true, false, false};
        QTest::newRow("SOCKS 5") << true << 1 << QList<bool>{true, true, true, true};
        QTest::newRow("HTTP") << true << 2 << QList<bool>{true, true, true, true};
    }

    void proxyFields()
    {
        QFETCH(bool, useProxy);
        QFETCH(int, type);
        QFETCH(QList<bool>, enabled);

        auto dialog = shownDialog();
        control<QCheckBox>(dialog.get(), "kcfg_UseProxy")->setChecked(useProxy);
        control<QComboBox>(dialog.get(), "kcfg_ProxyType")->setCurrentIndex(type);
        QCOMPARE(control<QComboBox>(dialog.get(), "kcfg_ProxyType")->isEnabled(), useProxy);
        const QList<bool> actual{control<QLineEdit>(dialog.get(), "kcfg_ProxyServer")->isEnabled(),
                                 control<QLineEdit>(dialog.get(), "portLineEdit")->isEnabled(),
                                 control<QLineEdit>(dialog.get(), "kcfg_ProxyId")->isEnabled(),
                                 control<QLineEdit>(dialog.get(), "kcfg_ProxyPassword")->isEnabled()};
        QCOMPARE(actual, enabled);
        // No box appears for any type.
        QCOMPARE(m_boxes->shown, QStringList());
    }

    // An emptied proxy port is forgotten, so the connection takes the type's usual port.
    void proxyPortEmptied()
    {
        // Stores type 2, the server, port 3128 and an empty user and password before the dialog
        // opens.
        Settings::setProxy(2, QStringLiteral("proxy.local"), 3128, QString(), QString());
        auto dialog = shownDialog();
        QCOMPARE(control<QLineEdit>(dialog.get(), "portLineEdit")->text(), QStringLiteral("3128"));
        control<QLineEdit>(dialog.get(), "portLineEdit")->clear();
        dialog->accept();
        // The reset makes Settings read the file again, so the port seen is the one stored by OK.
        Settings::reset();
        // 6588 is what Settings gives for type 2 once no port is stored.
        QCOMPARE(Settings::proxyPort(), 6588);
    }

    // Signed out, nickname and privacy belong to the service: not offered, not stored, not sent.
    void signedOut()
    {
        auto dialog = shownDialog(false);
        // These five controls stay disabled when the dialog is shown without setSignedIn.
        for (const char *name : {"nickLineEdit", "allowUserCheckBox", "allowUserListBox", "lockedUserListBox", "kcfg_AllowOnlyFriendMemo"}) {
            QVERIFY2(!dialog->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
        }
        Announcements spies(dialog.get());
        setControl(control<QCheckBox>(dialog.get(), "kcfg_AutoRun"), true);
        dialog->accept();
        // No nickname or privacy signal is sent, while the ordinary AutoRun setting is still
        // stored.
        QCOMPARE(spies.sent(), QStringList());
        QCOMPARE(stored(QStringLiteral("AutoRun")).toBool(), true);
    }

    // An entry is offered only while something does what it names.
    void entriesNeedSomebody_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("signal");
        // The signal column holds a SIGNAL-style signature, "2" plus name and arguments, for the
        // spy below.
        QTest::newRow("개인 정보 설정") << QStringLiteral("profileButton") << QByteArray("2editProfile()");
        QTest::newRow("고급설정") << QStringLiteral("extendOptionButton") << QByteArray("2soundDialogRequested()");
    }

    void entriesNeedSomebody()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, signal);
        // Turned on for both rows before the dialog opens.
        Settings::setAlarmUseSound(true);
        auto dialog = shownDialog();
        // With nothing connected to the signal, the button is disabled.
        QVERIFY(!dialog->findChild<QPushButton *>(button)->isEnabled());
        dialog->hide();
        // The spy connects to the signal; showing the dialog again reevaluates the button, which
        // is then enabled.
        QSignalSpy spy(dialog.get(), signal.constData());
        dialog->show();
        auto *pushButton = dialog->findChild<QPushButton *>(button);
        QVERIFY(pushButton->isEnabled());
        pushButton->click();
        QCOMPARE(spy.count(), 1);
    }

    // Return in a field does not close the dialog.
    void returnKeyIsSwallowed()
    {
        auto dialog = shownDialog();
        auto *server = control<QLineEdit>(dialog.get(), "kcfg_ProxyServer");
        // Return in a line edit and Enter on the dialog itself both leave it open.
        QTest::keyClick(server, Qt::Key_Return);
        QTest::keyClick(dialog.get(), Qt::Key_Enter);
        QVERIFY(dialog->isVisible());
    }

    // "변경" picks a folder; it is stored with OK only.
    void downloadFolderChooser()
    {
        QTemporaryDir folder;
        auto dialog = shownDialog();
        control<QPushButton>(dialog.get(), "saveFileButton")->click();
        // The chooser is found by object name while open, without waiting on it modally.
        auto *chooser = dialog->findChild<QFileDialog *>(QStringLiteral("downPathChooser"));
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("디렉토리 선택"));
        // Emitting fileSelected by hand takes the place of the user picking a folder.
        Q_EMIT chooser->fileSelected(folder.path());
        chooser->reject();
        QCOMPARE(control<QLineEdit>(dialog.get(), "kcfg_DownPath")->text(), folder.path());
        // Until OK the stored value stays the home folder, the download path of a fresh file.
        QCOMPARE(stored(QStringLiteral("DownPath")).toString(), QDir::homePath());
        dialog->accept();
        QCOMPARE(stored(QStringLiteral("DownPath")).toString(), folder.path());
    }

    // An emoticon goes into the field of the page shown.
    void emoticonsGoWhereTheUserIs()
    {
        auto dialog = shownDialog();
        control<QCheckBox>(dialog.get(), "kcfg_UseAwayMessage")->setChecked(true);
        // Page 1 holds the nickname field and page 3 the away message, so each emoticon lands in
        // the field of the page just shown.
        dialog->showPage(1);
        dialog->slotPutEmoticon(QStringLiteral("(^^)"));
        dialog->showPage(3);
        dialog->slotPutEmoticon(QStringLiteral("(zz)"));
        // The emoticon is appended to the end of the nickname set by shownDialog.
        QCOMPARE(control<QLineEdit>(dialog.get(), "nickLineEdit")->text(), QStringLiteral("김 *^^*(^^)"));
        QVERIFY(control<QTextEdit>(dialog.get(), "textEdit1")->toPlainText().endsWith(QStringLiteral("(zz)")));
    }

    // Portal account: linking a Mavrelo account and the four personal-page settings.
    void mavreloLink()
    {
        // The portal dialog is built directly, without shownDialog, so it has no profile id or
        // privacy entries.
        auto dialog = std::make_unique<PreferenceView>();
        QSignalSpy sync(dialog.get(), &PreferenceView::mvSync);
        dialog->setSignedIn();
        dialog->show();
        dialog->showLinkPage();
        // showLinkPage switches to page 8, the ninth and last list entry.
        QCOMPARE(dialog->currentPage(), 8);
        auto *id = control<QLineEdit>(dialog.get(), "mvIDLineEdit");
        auto *password = control<QLineEdit>(dialog.get(), "mvPasswordLineEdit");
        auto *button = control<QPushButton>(dialog.get(), "syncButton");
        QCOMPARE(button->text(), QStringLiteral("연동하기"));
        QVERIFY(button->isEnabled());
        // The personal-page settings stay disabled until an account is linked.
        QVERIFY(!control<QComboBox>(dialog.get(), "gonggaeComboBox")->isEnabled());

        id->setText(QStringLiteral("kim@mavrelo.example"));
        button->click();
        // An id without a password raises a box and sends nothing.
        QCOMPARE(m_boxes->shown.takeFirst(), QStringLiteral("연동하기|아이디랑 패스워드를 입력하세요."));
        QCOMPARE(sync.count(), 0);
        password->setText(QStringLiteral("mv-pw"));
        button->click();
        QCOMPARE(sync.count(), 1);
        // mvSync carries the id and the password as typed.
        QCOMPARE(sync.takeFirst(), (QVariantList{QStringLiteral("kim@mavrelo.example"), QStringLiteral("mv-pw")}));

        // true reports a failed login: nothing is linked, the password is cleared and no id is
        // stored.
        dialog->slotMvSyncAuthError(true);
        QCOMPARE(m_boxes->shown.takeFirst(), QStringLiteral("연동하기|아이디/패스워드가 일치하지 않습니다."));
        QVERIFY(!dialog->isLinked());
        QVERIFY(password->text().isEmpty());
        QCOMPARE(stored(QStringLiteral("MavreloId")).toString(), QString());

        password->setText(QStringLiteral("mv-pw"));
        button->click();
        // false reports success: the id is stored, the id field locks, the button turns to
        // unlinking and the password field shows a notice instead of the password.
        dialog->slotMvSyncAuthError(false);
        QCOMPARE(m_boxes->shown.takeFirst(), QStringLiteral("연동하기|사용자 인증이 성공하였습니다."));
        QVERIFY(dialog->isLinked());
        QCOMPARE(button->text(), QStringLiteral("연동해제"));
        QVERIFY(!id->isEnabled());
        QCOMPARE(password->text(), QStringLiteral("비밀번호는 저장되지 않습니다."));
        QCOMPARE(stored(QStringLiteral("MavreloId")).toString(), QStringLiteral("kim@mavrelo.example"));
        QVERIFY(control<QComboBox>(dialog.get(), "gonggaeComboBox")->isEnabled());

        // Unlinking asks first; the service's answer resets the page and its settings.
        sync.clear();
        // A refused confirmation sends nothing; an accepted one sends mvSync with an empty id and
        // password.
        m_boxes->answer = false;
        button->click();
        QCOMPARE(sync.count(), 0);
        m_boxes->answer = true;
        button->click();
        QCOMPARE(sync.takeFirst(), (QVariantList{QString(), QString()}));
        // slotMvCanceled puts MiniKivraPublic back to 1 from the 2 set here, clears the stored id
        // and tells the user.
        Settings::setMiniKivraPublic(2);
        dialog->slotMvCanceled();
        QVERIFY(!dialog->isLinked());
        QCOMPARE(stored(QStringLiteral("MiniKivraPublic")).toInt(), 1);
        QCOMPARE(stored(QStringLiteral("MavreloId")).toString(), QString());
        QCOMPARE(m_boxes->shown.last(), QStringLiteral("환경설정|Mavrelo 연동이 해제되었습니다."));
    }

    void mavreloSettings_data()
    {
        // sent lists the first argument of each updateMvInfo emitted on OK, in emission order; an
        // empty list means the change is only stored.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("sent");

        QTest::newRow("public to all") << QStringLiteral("gonggaeComboBox") << QVariant(0) << QStringLiteral("MiniKivraPublic") << QVariant(0)
                                       << QStringList{QStringLiteral("mavrelo_open_mode=O")};
        QTest::newRow("private") << QStringLiteral("gonggaeComboBox") << QVariant(2) << QStringLiteral("MiniKivraPublic") << QVariant(2)
                                 << QStringList{QStringLiteral("mavrelo_open_mode=C")};
        QTest::newRow("alarm kind, stored only") << QStringLiteral("alarmTulvoComboBox") << QVariant(1) << QStringLiteral("MiniKivraAlarm") << QVariant(1)
                                                 << QStringList();
        QTest::newRow("new articles") << QStringLiteral("alarmNewCheckBox") << QVariant(false) << QStringLiteral("UseMiniKivraNew") << QVariant(false)
                                      << QStringList{QStringLiteral("mavrelo_noti1=N")};
        QTest::newRow("other notices") << QStringLiteral("alarmMemoEtcCheckBox") << QVariant(false) << QStringLiteral("UseMiniKivraEtc") << QVariant(false)
                                       << QStringList{QStringLiteral("mavrelo_noti2=N")};
        // 1 is already the stored value, so choosing it again sends nothing.
        QTest::newRow("nothing changed") << QStringLiteral("gonggaeComboBox") << QVariant(1) << QStringLiteral("MiniKivraPublic") << QVariant(1)
                                         << QStringList();
    }

    void mavreloSettings()
    {
        QFETCH(QString, control);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, sent);

        auto dialog = std::make_unique<PreferenceView>();
        // The link is set before show, so the personal-page controls are enabled from the start.
        dialog->setLink(true, QStringLiteral("kim@mavrelo.example"));
        dialog->setSignedIn();
        dialog->show();
        QSignalSpy updates(dialog.get(), &PreferenceView::updateMvInfo);
        setControl(dialog->findChild<QWidget *>(control), value);
        dialog->accept();
        QStringList actual;
        for (const QVariantList &args : std::as_const(updates)) {
            actual << args.first().toString();
        }
        QCOMPARE(actual, sent);
        QCOMPARE(stored(key), expected);
    }

    // Mavrelo account: linking a portal ID sends the whole ID; a failed attempt keeps the old link.
    void portalLink()
    {
        auto dialog = std::make_unique<PreferenceMvID>();
        QSignalSpy sync(dialog.get(), &PreferenceMvID::tirnSync);
        QSignalSpy cancel(dialog.get(), &PreferenceMvID::tirnSyncCancel);
        dialog->setLink(true, QStringLiteral("old@zemvik.example"));
        dialog->setSignedIn();
        dialog->show();
        auto *id = control<QLineEdit>(dialog.get(), "TirnSync_TirnIDLineEdit");
        auto *password = control<QLineEdit>(dialog.get(), "TirnSync_TirnPasswordLineEdit");
        auto *button = control<QPushButton>(dialog.get(), "TirnSync_SyncButton");
        // The id field shows the linked id without its domain.
        QCOMPARE(id->text(), QStringLiteral("old"));
        QVERIFY(!control<QComboBox>(dialog.get(), "TirnSync_ComboBox1")->isEnabled());

        // init left answer true, so the unlink is confirmed and tirnSyncCancel fires once.
        button->click(); // unlink, answered yes
        QCOMPARE(cancel.count(), 1);
        QVERIFY(!dialog->isLinked());
        QCOMPARE(m_boxes->shown.last(), QStringLiteral("환경설정|Tirn닷컴 연동이 해제되었습니다."));

        id->setText(QStringLiteral("kim"));
        password->setText(QStringLiteral("pw"));
        button->click();
        // The short id typed is sent with the service's domain appended, as the expected first
        // argument shows.
        QCOMPARE(sync.takeFirst(), (QVariantList{QStringLiteral("kim@zemvik.example"), QStringLiteral("pw")}));
        // A failed login leaves no link and no linked id, in memory or on disk.
        dialog->slotMvSyncAuthError(true);
        QVERIFY(!dialog->isLinked());
        QCOMPARE(dialog->linkedId(), QString());
        QCOMPARE(stored(QStringLiteral("TirnDotComId")).toString(), QString());

        password->setText(QStringLiteral("pw"));
        button->click();
        dialog->slotMvSyncAuthError(false);
        QVERIFY(dialog->isLinked());
        // A successful login stores the full id with its domain.
        QCOMPARE(stored(QStringLiteral("TirnDotComId")).toString(), QStringLiteral("kim@zemvik.example"));
    }

    // Every page has its list entry and its picture.
    void pages_data()
    {
        // portal picks PreferenceView, whose ninth entry is its link page; otherwise
        // PreferenceMvID, whose ninth entry is the other service's page.
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QStringList>("entries");
        const QStringList common{QStringLiteral("기본"),
                                 QStringLiteral("개인"),
                                 QStringLiteral("알림/소리"),
                                 QStringLiteral("메시지"),
                                 QStringLiteral("프라이버시"),
                                 QStringLiteral("메신저 보안"),
                                 QStringLiteral("연결(방화벽)"),
                                 QStringLiteral("플러그인")};
        QTest::newRow("portal account") << true << (common + QStringList{QStringLiteral("Mavrelo")});
        QTest::newRow("Mavrelo account") << false << (common + QStringList{QStringLiteral("Tirn닷컴")});
    }

    void pages()
    {
        QFETCH(bool, portal);
        QFETCH(QStringList, entries);
        // Both dialog types are held through the base Preference, which supplies pageList and
        // currentPage.
        std::unique_ptr<Preference> dialog;
        if (portal) {
            dialog = std::make_unique<PreferenceView>();
        } else {
            dialog = std::make_unique<PreferenceMvID>();
        }
        dialog->show();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("환경설정"));
        QListWidget *list = dialog->pageList();
        QStringList actual;
        for (int i = 0; i < list->count(); ++i) {
            actual << list->item(i)->text();
            QVERIFY2(!list->item(i)->icon().isNull(), qPrintable(list->item(i)->text()));
            // Selecting a list row must show the page of the same index.
            list->setCurrentRow(i);
            QCOMPARE(dialog->currentPage(), i);
            // Each page must carry exactly one label named titleLabel followed by digits, and that
            // label must hold a picture.
            const QList<QLabel *> titles = dialog->findChild<QStackedWidget *>(QStringLiteral("widgetStack"))
                                               ->currentWidget()
                                               ->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^titleLabel\\d+$")));
            QCOMPARE(titles.size(), 1);
            QLabel *title = titles.first();
            QVERIFY2(!title->pixmap(Qt::ReturnByValue).isNull(), qPrintable(list->item(i)->text()));
        }
        QCOMPARE(actual, entries);
    }
};

int main(int argc, char **argv)
{
    // The temporary folder outlives the application and is removed when main returns.
    QTemporaryDir home;
    // Set before QApplication is created, so QStandardPaths, and with it rcPath, resolve into the
    // temporary folder from the first read on.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // QApplication rather than QGuiApplication, because the dialogs under test are widgets.
    QApplication app(argc, argv);
    PreferenceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "preferencetest.moc"
