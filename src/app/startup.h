// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QStringList>

class KZemvik;

namespace Startup
{
//! Initialises the main window and runs the event loop; the result is the process status.
//! When initialisation fails the program ends at once with status 1 instead of idling
//! without a window. Takes ownership of window.
int runMainWindow(KZemvik *window, bool showNetworkLog);

//! Makes the texts of Qt and KDE Frameworks (dialog buttons, file, font and colour dialogs, About,
//! shortcuts) Korean whatever the locale, as the program's own texts are. Call it once the
//! application object exists; returns the catalog files it loaded.
QStringList loadKoreanTranslations();
}
