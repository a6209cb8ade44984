// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings.h"

#include <KConfigGroup>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class SettingsTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;

    static QString rcPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc");
    }

    static int fileMode(const QString &path)
    {
        struct stat info {
        };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            return -1;
        }
        return int(info.st_mode & 0777);
    }

    static void useStoredFile()
    {
        Settings::reset();
        QDir().mkpath(QFileInfo(rcPath()).path());
        QFile::remove(rcPath());
        QVERIFY(QFile::copy(QStringLiteral(KZEMVIK_TEST_DATA_DIR "/settings/kzemvikrc"), rcPath()));
        QFile::setPermissions(rcPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    static void freshConfig()
    {
        Settings::reset();
        QFile::remove(rcPath());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A private configuration and data directory: nothing shared with other test runs.
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        QDir().mkpath(m_home.filePath(QStringLiteral("data/kzemvik/sound")));
    }

    void init()
    {
        freshConfig();
    }

    void defaults_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        freshConfig();
        const QString sounds = m_home.filePath(QStringLiteral("data/kzemvik/sound/"));
        const QFont font(QStringLiteral("굴림"), 10);
        auto row = [](const char *name, const QVariant &value, const QVariant &expected) {
            QTest::newRow(name) << value << expected;
        };
        row("Dispatch_Port", Settings::dispatchPort(), 5004);
        row("Proxy_Port SOCKS", Settings::proxyPort(), 1080);
        row("Proxy_Port dialog", Settings::storedProxyPort(), 0);
        row("P2P_Port", Settings::p2pPort(), 5004);
        row("ID", Settings::loginId(), QString());
        row("AutoLogin", Settings::autoLogin(), false);
        row("HidenLogin", Settings::hiddenLogin(), false);
        row("Size", Settings::mainWindowSize(), QSize());
        row("Position", Settings::hasMainWindowPosition(), false);
        row("Use_Emoticon_BuddyList", Settings::useEmoticonBuddyList(), true);
        row("Always_Top", Settings::alwaysTop(), false);
        row("Down_Path", Settings::downPath(), QDir::homePath());
        row("Type_Of_BuddyList", Settings::buddyListType(), 3);
        row("Type_Of_BuddySort", Settings::buddySortType(), 0);
        row("BuddyListTree", Settings::groupOpen(Settings::offlineTreeKey()), true);
        row("Use_Away_Time", Settings::useAwayTime(), false);
        row("Away_Time", Settings::awayTime(), 10);
        row("Action_Receive_Memo", Settings::actionReceiveMemo(), 0);
        row("alarm UseSound", Settings::alarmUseSound(), false);
        row("Sound UseSound", Settings::useSound(), false);
        row("IsOnChatRequest", Settings::soundEnabled(Settings::ChatRequest), false);
        row("FriendConnect", Settings::soundFile(Settings::FriendConnect), QString(sounds + QStringLiteral("buddy_login.wav")));
        row("MiniKivraNew", Settings::soundFile(Settings::MiniKivraNew), QString(sounds + QStringLiteral("minikivra.wav")));
        row("Away_Message_Font", Settings::awayMessageFont(), font);
        row("Away_Message_FontColor", Settings::awayMessageFontColor(), QColor(Qt::black));
        row("Save_Chat_Log", Settings::saveChatLog(), 2);
        row("Use_Chat_Emoticon", Settings::useChatEmoticon(), true);
        row("Attach_Forward_Memo", Settings::attachForwardMemo(), true);
        row("Allow_Only_Permit_Chat", Settings::allowOnlyPermitChat(), false);
        row("Allow_Other", Settings::allowOther(), true);
        row("Chat Font", Settings::chatFont(), font);
        row("Memo Font", Settings::memoFont(), font);
        row("Chat FontColor", Settings::chatFontColor(), QColor(Qt::black));
        row("MiniKivra_Public", Settings::miniKivraPublic(), 1);
        row("MiniKivra_Alarm", Settings::miniKivraAlarm(), 0);
        row("Use_MiniKivra_ETC", Settings::useMiniKivraEtc(), true);
    }

    void defaults()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QCOMPARE(value, expected);
    }

    void roundTrip()
    {
        Settings::setLogin(QStringLiteral("kim"), QStringLiteral("zemvik.example"), QStringLiteral("pa ss"));
        Settings::setAwayTime(25);
        Settings::setUseAwayTime(true);
        Settings::setSound(Settings::ChatRequest, false, QStringLiteral("/tmp/x.wav"));
        Settings::setSound(Settings::Login, true, QStringLiteral("/tmp/y.wav"));
        Settings::setGroupsOpen({QStringLiteral("0"), QStringLiteral("7")}, false);
        Settings::setProxy(2, QStringLiteral("proxy.local"), 0, QString(), QString());
        QFont font(QStringLiteral("Sans"), 13);
        font.setBold(true);
        Settings::setChatFont(font);
        Settings::setChatFontColor(QColor(10, 20, 30));
        Settings::setMainWindowGeometry(QSize(300, 600), QPoint(12, 34));
        Settings::setPrivacy(true, true, false);

        // A restart: a new handle reads the file again.
        Settings::reset();
        QCOMPARE(Settings::loginId(), QStringLiteral("kim"));
        QCOMPARE(Settings::loginPassword(), QStringLiteral("pa ss"));
        QCOMPARE(Settings::awayTime(), 25);
        QVERIFY(Settings::useAwayTime());
        QVERIFY(!Settings::soundEnabled(Settings::ChatRequest));
        QCOMPARE(Settings::soundFile(Settings::ChatRequest), QStringLiteral("/tmp/x.wav"));
        QVERIFY(Settings::soundEnabled(Settings::Login));
        QVERIFY(!Settings::groupOpen(QStringLiteral("7")));
        QVERIFY(Settings::groupOpen(QStringLiteral("8")));
        QCOMPARE(Settings::proxyType(), 2);
        QCOMPARE(Settings::proxyPort(), 0);
        QCOMPARE(Settings::chatFont(), font);
        QCOMPARE(Settings::chatFontColor(), QColor(10, 20, 30));
        QCOMPARE(Settings::mainWindowSize(), QSize(300, 600));
        QVERIFY(Settings::hasMainWindowPosition());
        QCOMPARE(Settings::mainWindowPosition(), QPoint(12, 34));
        QVERIFY(Settings::allowOnlyFriendMemo());
        QVERIFY(!Settings::allowOther());
        // Stored in KConfig's colour form, which other KDE readers understand.
        QCOMPARE(Settings::config()->group(QStringLiteral("Chat")).readEntry("FontColor", QString()), QStringLiteral("10,20,30"));
    }

    // A file as the earlier hand-written settings wrote it is read key by key as it was.
    void storedFileRead_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        useStoredFile();
        auto row = [](const char *name, const QVariant &value, const QVariant &expected) {
            QTest::newRow(name) << value << expected;
        };
        row("ID", Settings::loginId(), QStringLiteral("kim"));
        row("Domain", Settings::loginDomain(), QStringLiteral("zemvik.example"));
        row("Password", Settings::loginPassword(), QStringLiteral("pa ss"));
        row("AutoLogin", Settings::autoLogin(), true);
        row("HidenLogin", Settings::hiddenLogin(), true);
        row("Size", Settings::mainWindowSize(), QSize(300, 600));
        row("Position", Settings::mainWindowPosition(), QPoint(12, 34));
        row("Auto_Run", Settings::autoRun(), true);
        row("Hide_Start", Settings::hideStart(), true);
        row("Always_Top", Settings::alwaysTop(), true);
        row("Use_Emoticon_BuddyList", Settings::useEmoticonBuddyList(), false);
        row("Down_Path", Settings::downPath(), QStringLiteral("/srv/받은 파일"));
        row("Type_Of_BuddyList", Settings::buddyListType(), 1);
        row("Type_Of_BuddySort", Settings::buddySortType(), 2);
        row("BuddyListTree 0", Settings::groupOpen(QStringLiteral("0")), false);
        row("BuddyListTree offline", Settings::groupOpen(Settings::offlineTreeKey()), false);
        row("BuddyListTree online", Settings::groupOpen(Settings::onlineTreeKey()), true);
        row("Use_Away_Time", Settings::useAwayTime(), true);
        row("Away_Time", Settings::awayTime(), 25);
        row("Use_Alarm_Buddy_Connect", Settings::alarmBuddyConnect(), true);
        row("Use_Alarm_Chat_Start", Settings::alarmChatStart(), true);
        row("Use_Alarm_New_Memo", Settings::alarmNewMemo(), true);
        row("Action_Receive_Memo", Settings::actionReceiveMemo(), 1);
        row("alarm UseSound", Settings::alarmUseSound(), true);
        row("Sound UseSound", Settings::useSound(), true);
        row("IsOnChatRequest", Settings::soundEnabled(Settings::ChatRequest), true);
        row("ChatRequest", Settings::soundFile(Settings::ChatRequest), QStringLiteral("/srv/sounds/chat.wav"));
        row("IsOnLogin", Settings::soundEnabled(Settings::Login), false);
        row("Use_Away_Message", Settings::useAwayMessage(), true);
        row("Use_Away_Message_Busy", Settings::useAwayMessageBusy(), true);
        row("Away_Message", Settings::awayMessage(), QStringLiteral("자리 비움 중입니다"));
        row("Away_Message_Font family", Settings::awayMessageFont().family(), QStringLiteral("Sans"));
        row("Away_Message_Font size", Settings::awayMessageFont().pointSize(), 12);
        row("Away_Message_FontColor", Settings::awayMessageFontColor(), QColor(255, 0, 0));
        row("Save_Chat_Log", Settings::saveChatLog(), 1);
        row("Use_Chat_Emoticon", Settings::useChatEmoticon(), false);
        row("Attach_Reply_Memo", Settings::attachReplyMemo(), false);
        row("Attach_All_Reply_Memo", Settings::attachAllReplyMemo(), false);
        row("Attach_Forward_Memo", Settings::attachForwardMemo(), false);
        row("Allow_Only_Permit_Chat", Settings::allowOnlyPermitChat(), true);
        row("Allow_Only_Friend_Memo", Settings::allowOnlyFriendMemo(), true);
        row("Allow_Other", Settings::allowOther(), false);
        row("Use_Proxy", Settings::useProxy(), true);
        row("Proxy_Type", Settings::proxyType(), 2);
        row("Proxy_Server", Settings::proxyServer(), QStringLiteral("proxy.example"));
        row("Proxy_Port", Settings::proxyPort(), 3128);
        row("Proxy_Port dialog", Settings::storedProxyPort(), 3128);
        row("Proxy_ID", Settings::proxyId(), QStringLiteral("kim"));
        row("Proxy_Password", Settings::proxyPassword(), QStringLiteral("pa ss"));
        row("P2P_Port", Settings::p2pPort(), 6000);
        row("Chat Size", Settings::chatWindowSize(), QSize(420, 380));
        row("Chat Font", Settings::chatFont().family(), QStringLiteral("Sans"));
        row("Chat Font bold", Settings::chatFont().bold(), true);
        row("Chat FontColor", Settings::chatFontColor(), QColor(10, 20, 30));
        row("Memo Font", Settings::memoFont().family(), QStringLiteral("Serif"));
        row("MiniKivra_Public", Settings::miniKivraPublic(), 2);
        row("MiniKivra_Alarm", Settings::miniKivraAlarm(), 1);
        row("Use_MiniKivra_New", Settings::useMiniKivraNew(), false);
        row("Use_MiniKivra_ETC", Settings::useMiniKivraEtc(), false);
        row("Mavrelo_ID", Settings::mavreloId(), QStringLiteral("kim@mavrelo.example"));
    }

    void storedFileRead()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QCOMPARE(value, expected);
    }

    // A setter writes its key at once and leaves every other line of the file alone.
    void setterWritesAtOnce()
    {
        useStoredFile();
        Settings::setAwayTime(40);
        Settings::setDownPath(QStringLiteral("/srv/new"));
        Settings::setAutoLogin(false);
        QCOMPARE(fileMode(rcPath()), 0600);

        KConfig file(rcPath(), KConfig::SimpleConfig);
        QCOMPARE(file.group("Config_Personal").readEntry("Away_Time", 0), 40);
        QCOMPARE(file.group("Config_General").readEntry("Down_Path", QString()), QStringLiteral("/srv/new"));
        // A value equal to its default may leave the file: what counts is what a new reader sees.
        Settings::reset();
        QCOMPARE(Settings::autoLogin(), false);
        QCOMPARE(file.group("Login").readEntry("Password", QString()), QStringLiteral("pa ss"));
        QCOMPARE(file.group("Profile_kim@zemvik.example").readEntry("Nick", QString()), QStringLiteral("김 *^^*"));
        QCOMPARE(file.group("BuddyListTree").readEntry("0", true), false);
        QCOMPARE(file.group("Config_Connection").readEntry("Proxy_Port", 0), 3128);
    }

    // Numbers outside what the program can show are brought into range instead of being used.
    void outOfRangeClamped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("expected");
        QTest::newRow("naming mode too high") << QStringLiteral("[BuddyList]\nType_Of_BuddyList=9\n") << QStringLiteral("BuddyListType") << 3;
        QTest::newRow("negative away time") << QStringLiteral("[Config_Personal]\nAway_Time=-5\n") << QStringLiteral("AwayTime") << 0;
        QTest::newRow("chat log policy") << QStringLiteral("[Config_Message]\nSave_Chat_Log=7\n") << QStringLiteral("SaveChatLog") << 2;
    }

    void outOfRangeClamped()
    {
        QFETCH(QString, text);
        QFETCH(QString, item);
        QFETCH(int, expected);
        Settings::reset();
        QDir().mkpath(QFileInfo(rcPath()).path());
        QFile file(rcPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QCOMPARE(Settings::self()->findItem(item)->property().toInt(), expected);
    }

    void proxyPortDefault()
    {
        Settings::setProxy(2, QString(), 0, QString(), QString());
        Settings::config()->group(QStringLiteral("Config_Connection")).deleteEntry("Proxy_Port");
        QCOMPARE(Settings::proxyPort(), 6588);
        QCOMPARE(Settings::storedProxyPort(), 0);
    }

    void downPathFallback()
    {
        QTemporaryDir dir;
        Settings::setDownPath(dir.path());
        QCOMPARE(Settings::checkedDownPath(), dir.path());
        Settings::setDownPath(m_home.filePath(QStringLiteral("gone")));
        QCOMPARE(Settings::checkedDownPath(), QDir::homePath());
        Settings::reset();
        QCOMPARE(Settings::downPath(), QDir::homePath());
    }

    void fileIsPrivate()
    {
        QCOMPARE(fileMode(rcPath()), -1);
        Settings::config();
        QCOMPARE(fileMode(rcPath()), 0600);
        // A save through KConfig itself replaces the file; the mode must survive it.
        KConfigGroup g = Settings::config()->group(QStringLiteral("Login"));
        g.writeEntry("Password", QStringLiteral("secret"));
        QVERIFY(g.sync());
        QCOMPARE(fileMode(rcPath()), 0600);
        Settings::setAutoLogin(true);
        QCOMPARE(fileMode(rcPath()), 0600);
    }

    void existingFileIsRestricted()
    {
        Settings::reset();
        QDir().mkpath(QFileInfo(rcPath()).path());
        QFile file(rcPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Login]\nID=old\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup));
        QCOMPARE(Settings::loginId(), QStringLiteral("old"));
        QCOMPARE(fileMode(rcPath()), 0600);
    }
};

int main(int argc, char **argv)
{
    // Fonts need a GUI application; tests have no display (and the minimal platform, unlike offscreen, frees its screen).
    qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);
    SettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settingstest.moc"
