// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "instanceactivator.h"
#include "instancelock.h"
#include "kzemvik.h"
#include "startup.h"

#include <KAboutData>
#include <KLocalizedString>

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

// The command line is parsed before the single-instance lock is taken, so --help and --version
// answer and end the process even while another copy is running.
int main(int argc, char **argv)
{
    // Nothing here draws with OpenGL; loading a GL driver at start would only cost memory.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        // It has to be set before the QApplication is built, because the xcb platform plugin reads
        // it when it starts; a value the user already set is left alone.
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    QApplication app(argc, argv);
    KLocalizedString::setApplicationDomain("kzemvik");
    // This must come after the application object exists, because each translator it installs is
    // parented to QCoreApplication::instance().
    Startup::loadKoreanTranslations();

    KAboutData about(QStringLiteral("kzemvik"),
                     i18n("Zemvik 메신저"),
                     QStringLiteral("0.9"),
                     i18n("이것은 KDE3용 Zemvik 메신저 입니다."),
                     KAboutLicense::Custom,
                     QString(),
                     QString(),
                     QStringLiteral("https://www.zemvik.example/"),
                     QStringLiteral("bugs@zemvik.example"));
    about.setLicenseText(
        i18n("KZemvik is free software; you can redistribute it and/or modify it under the terms of the GNU General Public License, version 2 or later."));
    // The data is registered before the command line is set up, and the tray later reads its
    // display name back through KAboutData::applicationData().
    KAboutData::setApplicationData(about);

    QCommandLineParser parser;
    about.setupCommandLine(&parser);
    const QCommandLineOption networkLog(QStringLiteral("network-log"), i18n("Show the server message log window"));
    parser.addOption(networkLog);
    parser.process(app);
    // This applies the about-data options that process() recorded, after the program's own options
    // were added.
    about.processCommandLine(&parser);

    InstanceLock lock;
    if (!lock.acquire()) {
        std::fputs("kzemvik is already running!\n", stderr);
        // The user asked for the program: show them the one that runs.
        InstanceActivator::activateRunningInstance();
        // A second start is not an error: it exits with status 0 once the running copy has been
        // asked to come forward.
        return 0;
    }

    // runMainWindow takes ownership of the window. It returns 1 if initialisation fails, otherwise
    // the event loop's exit status.
    return Startup::runMainWindow(new KZemvik, parser.isSet(networkLog));
}
