// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "networkwindow.h"

#include "logmask.h"
#include "settings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

NetworkWindow::NetworkWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Network Window"));
    // The log is non-modal, so the main window stays usable while it is open.
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_pLog = new QPlainTextEdit(this);
    m_pLog->setObjectName(QStringLiteral("log"));
    m_pLog->setReadOnly(true);
    m_pLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With undo off, appended log lines do not build up an undo history that would grow with every
    // server message.
    m_pLog->setUndoRedoEnabled(false);
    layout->addWidget(m_pLog);
    m_pShowIncoming = new QCheckBox(QStringLiteral("Show incoming server messages"), this);
    m_pShowIncoming->setObjectName(QStringLiteral("showIncoming"));
    m_pShowOutgoing = new QCheckBox(QStringLiteral("Show outgoing server messages"), this);
    m_pShowOutgoing->setObjectName(QStringLiteral("showOutgoing"));
    layout->addWidget(m_pShowIncoming);
    layout->addWidget(m_pShowOutgoing);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    // Close only hides the dialog. The object and its log survive, so reopening it shows the lines
    // gathered meanwhile.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);

    // This applies the default capacity of 10240 lines both to the visible text and to the hidden
    // buffer.
    setLogCapacity(m_nCapacity);
    m_pShowIncoming->setChecked(true);
    m_pShowOutgoing->setChecked(true);
    connect(m_pShowIncoming, &QCheckBox::toggled, this, &NetworkWindow::adjustFilters);
    connect(m_pShowOutgoing, &QCheckBox::toggled, this, &NetworkWindow::adjustFilters);
    // The window is still hidden during construction, so this first entry goes into m_pending and
    // appears on the first show.
    addLogEntry(0, QStringLiteral("kzemvik started."));
}

int NetworkWindow::logCapacity() const
{
    return m_nCapacity;
}

// Callers see every entry, including ones still buffered while hidden. For example, shown "a" and
// pending ["b","c"] give "a\nb\nc".
QString NetworkWindow::logText() const
{
    const QString shown = m_pLog->toPlainText();
    if (m_pending.isEmpty()) {
        return shown;
    }
    const QString waiting = m_pending.join(QLatin1Char('\n'));
    return shown.isEmpty() ? waiting : shown + QLatin1Char('\n') + waiting;
}

void NetworkWindow::showEvent(QShowEvent *event)
{
    // Lines that came in while hidden are laid out only now, in one go.
    if (!m_pending.isEmpty()) {
        // The buffered lines are joined into a single append, so the text is laid out once rather
        // than once per line.
        m_pLog->appendPlainText(m_pending.join(QLatin1Char('\n')));
        m_pending.clear();
    }
    QDialog::showEvent(event);
}

void NetworkWindow::setLogCapacity(int lines)
{
    m_nCapacity = lines;
    // QPlainTextEdit drops its oldest blocks beyond this count. The loop below trims the hidden
    // buffer to the same limit, oldest first.
    m_pLog->setMaximumBlockCount(lines);
    while (m_pending.size() > m_nCapacity) {
        m_pending.removeFirst();
    }
}

void NetworkWindow::adjustFilters()
{
    // The checkbox states are cached in flags, so each server line tests a bool rather than
    // querying the widgets.
    m_bShowIncoming = m_pShowIncoming->isChecked();
    m_bShowOutgoing = m_pShowOutgoing->isChecked();
}

void NetworkWindow::addLogEntry(int kind, const QString &text)
{
    Q_UNUSED(kind)
    const QString entry = QLatin1Char('(') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(") ") + text;
    if (!isVisible()) {
        // A hidden log only keeps its last lines; laying out every line of a large sign-in
        // in a window nobody sees would cost more than the sign-in itself.
        m_pending.append(entry);
        // Each call adds exactly one line, so removing one is enough to keep the buffer at or
        // below the capacity.
        if (m_pending.size() > m_nCapacity) {
            m_pending.removeFirst();
        }
        return;
    }
    m_pLog->appendPlainText(entry);
}

void NetworkWindow::addIncomingServerMessage(const QString &line)
{
    if (m_bShowIncoming) {
        addServerMessage(QStringLiteral("<-- "), line);
    }
}

void NetworkWindow::addOutgoingServerMessage(const QString &line)
{
    if (m_bShowOutgoing) {
        addServerMessage(QStringLiteral("--> "), line);
    }
}

void NetworkWindow::addServerMessage(const QString &prefix, const QString &line)
{
    // The log is plain text, so server text needs no escaping to be shown literally.
    QString text = prefix + maskSecrets(line, Settings::proxyPassword());
    // Protocol line endings are stripped, so "--> X\r\n" is logged as "--> X" with no empty line
    // after it.
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    addLogEntry(0, text);
}

QString NetworkWindow::maskSecrets(const QString &line, const QString &proxyPassword)
{
    return LogMask::maskSecrets(line, proxyPassword);
}
