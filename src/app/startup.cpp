// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "startup.h"
#include "instanceactivator.h"
#include "kzemvik.h"

#include <KLocalizedString>

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTranslator>

namespace Startup
{
int runMainWindow(KZemvik *window, bool showNetworkLog)
{
    // The main window may delete itself when it finally closes.
    QPointer<KZemvik> guard(window);
    if (!window->initialize()) {
        delete guard;
        return 1;
    }
    // A second start brings this window to the front.
    (new InstanceActivator(window))->registerOnBus();
    window->show();
    if (showNetworkLog) {
        window->showNetworkWindow();
    }
    const int status = QApplication::exec();
    delete guard;
    return status;
}

static bool installTranslator(const QString &file, QStringList *loaded)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (file.isEmpty() || !translator->load(file)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded->append(file);
    return true;
}

QStringList loadKoreanTranslations()
{
    QStringList loaded;
    // "qt_ko" names Qt's module catalogs (qtbase, qtmultimedia, ...) and loads them with it.
    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    installTranslator(qtDir + QStringLiteral("/qt_ko.qm"), &loaded);

    // The frameworks load their Qt catalogs only for a Korean system locale; the program is
    // Korean under any locale. Installed later, these take precedence over what they loaded.
    static const char *const frameworkCatalogs[] = {"kwidgetsaddons5_qt",
                                                    "kconfig5_qt",
                                                    "kcoreaddons5_qt",
                                                    "knotifications5_qt",
                                                    "kdbusaddons5_qt",
                                                    "kwindowsystem5_qt",
                                                    "kitemviews5_qt",
                                                    "kauth5_qt",
                                                    "kcodecs5_qt",
                                                    "kglobalaccel5_qt"};
    for (const char *catalog : frameworkCatalogs) {
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                    QStringLiteral("locale/ko/LC_MESSAGES/") + QLatin1String(catalog) + QStringLiteral(".qm"));
        installTranslator(file, &loaded);
    }

    // Gettext catalogs (KXmlGui, KConfigWidgets, KI18n, ...) follow the languages of KI18n.
    KLocalizedString::setLanguages({QStringLiteral("ko")});
    return loaded;
}
}
