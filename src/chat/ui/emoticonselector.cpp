// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "emoticonselector.h"

#include "emoticontable.h"
#include "weblinks.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Builds a non-modal picker from the table's picker pages: each page becomes a tab holding a grid
// of fixed-size tool buttons, eight to a row, one per code. A press emits emoticonClicked with
// that button's code, and because every button is named after its code, button() can find it
// again. placeBeside and toggleBeside position the dialog next to a given window. The close button
// only hides the dialog, so the same instance and its buttons are reused on the next toggle.
constexpr int s_columns = 8;
constexpr int s_buttonSize = 28;
}

EmoticonSelector::EmoticonSelector(QWidget *parent)
    : QDialog(parent)
    , m_pTabs(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("이모티콘"));
    setModal(false);
    m_pTabs->setObjectName(QStringLiteral("tabWidget"));
    m_pTabs->setDocumentMode(true);
    // With scroll buttons off, the tab bar must fit every page title at once.
    m_pTabs->setUsesScrollButtons(false); // all five pages at a glance

    const EmoticonTable table;
    const QVector<EmoticonPage> &pages = EmoticonTable::pickerPages();
    for (const EmoticonPage &page : pages) {
        auto *widget = new QWidget(m_pTabs);
        auto *grid = new QGridLayout(widget);
        grid->setSpacing(2);
        grid->setContentsMargins(4, 4, 4, 4);
        for (int i = 0; i < page.codes.size(); ++i) {
            const QString &code = page.codes.at(i);
            auto *button = new QToolButton(widget);
            button->setObjectName(code);
            button->setToolTip(code);
            button->setAutoRaise(true);
            button->setFixedSize(s_buttonSize, s_buttonSize);
            // The table is looked up by the code without its first and last character; for
            // example, a code of six characters yields its middle four.
            const QString name = code.mid(1, code.size() - 2);
            const QString picture = table.picture(name);
            // An empty picture name gives a null icon instead of an icon built from the bare
            // directory path, so it falls to the text branch below.
            const QIcon icon(picture.isEmpty() ? QString() : table.directory() + picture);
            if (icon.isNull()) {
                // Without a picture, the button shows the first two characters of the name.
                button->setText(name.left(2));
            } else {
                button->setIcon(icon);
                button->setIconSize(QSize(20, 20));
            }
            // The code is captured by value, so each button keeps emitting its own code after the
            // loop variable is gone.
            connect(button, &QToolButton::clicked, this, [this, code] {
                Q_EMIT emoticonClicked(code);
            });
            // Index i goes to row i / 8 and column i % 8; for example, i = 19 lands in row 2,
            // column 3.
            grid->addWidget(button, i / s_columns, i % s_columns);
        }
        // The stretch in the row below and the column beyond the grid keeps the buttons packed at
        // the top left on pages with fewer buttons.
        grid->setRowStretch(grid->rowCount(), 1);
        grid->setColumnStretch(s_columns, 1);
        m_pTabs->addTab(widget, page.title);
    }
    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
        onTab(m_pTabs->widget(index));
    });

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *help = buttons->addButton(QStringLiteral("도움말"), QDialogButtonBox::HelpRole);
    help->setAutoDefault(false);
    QPushButton *close = buttons->addButton(QStringLiteral("닫기"), QDialogButtonBox::RejectRole);
    close->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &EmoticonSelector::slotHelp);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
    adjustSize();
}

QTabWidget *EmoticonSelector::tabWidget() const
{
    return m_pTabs;
}

QToolButton *EmoticonSelector::button(const QString &code) const
{
    // findChild searches all tab pages recursively by the object names set above; if two buttons
    // share a code, either one may be returned.
    return m_pTabs->findChild<QToolButton *>(code);
}

void EmoticonSelector::slotHelp()
{
    WebLinks::open(WebLinks::webPage(QStringLiteral("/help/guide_demo_pc_v3_014.html")));
}

void EmoticonSelector::onTab(QWidget *page)
{
    Q_UNUSED(page)
}

void EmoticonSelector::placeBeside(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QScreen *screen = window->screen();
    const QRect area = screen ? screen->geometry() : QRect();
    // Before the first show the frame size may not be valid yet, so the size hint is used instead.
    const QSize size = frameGeometry().size().isValid() ? frameGeometry().size() : sizeHint();
    // Compares horizontal centres. On a screen from 0 to 1920 (centre 960), a window at x = 1200
    // with width 400 has its centre at 1400, so the picker goes to its left at x = 1200 minus the
    // picker's width. In either case the bottoms are aligned. Without a screen the area is an
    // empty rectangle, so any window whose centre lies right of 0 gets the picker on its left.
    const bool rightHalf = area.x() + area.width() / 2 < frame.x() + frame.width() / 2;
    move(rightHalf ? frame.x() - size.width() : frame.x() + frame.width(), frame.y() + frame.height() - size.height());
}

void EmoticonSelector::toggleBeside(const QWidget *window)
{
    if (isVisible()) {
        hide();
        return;
    }
    placeBeside(window);
    show();
    placeBeside(window); // again with the frame the window system gave it
}
