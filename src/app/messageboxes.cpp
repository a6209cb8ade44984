// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "messageboxes.h"

#include <KMessageBox>

namespace
{
// Forwards each call straight to the matching KMessageBox dialog, which blocks until the user
// answers.
class DesktopMessageBoxes : public MessageBoxes
{
public:
    void information(QWidget *parent, const QString &text, const QString &title) override
    {
        KMessageBox::information(parent, text, title);
    }
    void informationOnce(QWidget *parent, const QString &text, const QString &title, const QString &dontShowAgainName) override
    {
        // KMessageBox stores the "don't show again" choice under dontShowAgainName, and once that
        // is ticked later calls return without showing anything.
        KMessageBox::information(parent, text, title, dontShowAgainName);
    }
    void error(QWidget *parent, const QString &text, const QString &title) override
    {
        KMessageBox::error(parent, text, title);
    }
    bool questionYesNo(QWidget *parent, const QString &text, const QString &title) override
    {
        // The two buttons carry fixed Korean labels. Any answer other than the first button,
        // including closing the dialog, gives false.
        return KMessageBox::questionTwoActions(parent, text, title, KGuiItem(QStringLiteral("예")), KGuiItem(QStringLiteral("아니오")))
            == KMessageBox::PrimaryAction;
    }
};

MessageBoxes *s_installed = nullptr;
}

MessageBoxes::~MessageBoxes() = default;

// This fallback shows the box every time and ignores the name, so a test recorder need not
// override it.
void MessageBoxes::informationOnce(QWidget *parent, const QString &text, const QString &title, const QString &dontShowAgainName)
{
    Q_UNUSED(dontShowAgainName)
    information(parent, text, title);
}

MessageBoxes *MessageBoxes::instance()
{
    static DesktopMessageBoxes desktop;
    return s_installed ? s_installed : &desktop;
}

void MessageBoxes::setInstance(MessageBoxes *boxes)
{
    // The boxes are not owned: reset the instance to nullptr before destroying them, or instance()
    // keeps returning the stale pointer.
    s_installed = boxes;
}
