// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivesession.h"
#include "messagearchive.h"
#include "messageboxwindow.h"
#include "searchcommand.h"
#include "viewerbus.h"

#include <KAboutData>
#include <KLocalizedString>

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    // The time is taken before any application object exists, so the first-page measurement
    // includes start-up.
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (SearchCommand::wanted(arguments)) {
        // Scripts: no window, no display, no bus.
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return SearchCommand::run(app.arguments(), out, err);
    }

    // The variable is set only when the user has not set it. It must be set before the
    // QApplication is built, because that is when the platform plugin reads the environment.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    QApplication app(argc, argv);
    KLocalizedString::setApplicationDomain("kzemvik");
    KAboutData about(QStringLiteral("messagebox"),
                     i18n("Zemvik 쪽지함"),
                     QStringLiteral("0.9"),
                     i18n("Zemvik 메신저의 쪽지와 대화 기록 보기"),
                     KAboutLicense::GPL_V2,
                     QString(),
                     QString(),
                     QStringLiteral("https://www.zemvik.example/"));
    KAboutData::setApplicationData(about);

    QCommandLineParser parser;
    about.setupCommandLine(&parser);
    const QCommandLineOption db(QStringLiteral("db"), i18n("사용자 데이터 폴더 (Zemvik이 setDBPath로 알려 주는 폴더)"), QStringLiteral("DIR"));
    const QCommandLineOption search(QStringLiteral("search"), i18n("창 없이 검색해서 찾은 메시지를 한 줄씩 출력"), QStringLiteral("TEXT"));
    parser.addOption(db);
    parser.addOption(search);
    parser.process(app);
    about.processCommandLine(&parser);

    ViewerBus bus;
    // Registering comes before any window, so a second start never opens one. Its exit code is 0
    // only if the running viewer was reached.
    if (bus.registerOnBus() == ViewerBus::Registration::AlreadyRunning) {
        // One viewer per session: the running one comes to the front and asks the client again.
        return ViewerBus::activateRunning() ? 0 : 1;
    }

    MessageBoxWindow window(&bus);
    window.measureFirstPageFrom(startedAt);
    QObject::connect(&bus, &ViewerBus::quitRequested, &window, &QWidget::close);
    QObject::connect(&bus, &ViewerBus::searchChatRequested, &window, &MessageBoxWindow::showConversationsWith);
    if (!parser.isSet(db)) {
        // A directory given on the command line wins over the client's.
        QObject::connect(&bus, &ViewerBus::dataDirectoryReceived, &window, &MessageBoxWindow::setDataDirectory);
    }
    QObject::connect(&bus, &ViewerBus::activateRequested, &window, [&window, &bus] {
        window.bringToFront();
        bus.askClient();
    });
    window.show();

    // Runs only while no directory is set, so an answer from the client that arrives within the
    // wait wins. With no user folder or with several, a notice is shown in place of a directory.
    auto fallBack = [&window] {
        if (!window.session()->dataDirectory().isEmpty()) {
            return;
        }
        QString reason;
        const QString directory = MessageArchive::defaultDataDirectory(&reason);
        if (directory.isEmpty()) {
            window.showNotice(reason);
        } else {
            window.setDataDirectory(directory);
        }
    };
    // The order of sources is: --db first; else the client's answer, with the fallback after 2000
    // ms; else the fallback at once.
    if (parser.isSet(db)) {
        window.setDataDirectory(parser.value(db));
    } else if (bus.clientAvailable()) {
        // The client answers DB:PATH with setDBPath; without an answer the usual place is read.
        QTimer::singleShot(2000, &window, fallBack);
    } else {
        fallBack();
    }
    // The client is asked even when --db is set, but then its answer is not connected to the
    // window.
    bus.askClient();
    return app.exec();
}
