// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "wirescript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

namespace
{
// The upper bound in milliseconds for every wait: connecting, a "closed" step and each expected
// line.
const int s_waitMs = 5000;
}

// One named connection. Bytes are taken off the socket only when pump() runs, so nothing is
// matched between steps.
struct WireScript::Client {
    QString name;
    QTcpSocket socket;
    // Bytes after the last CR LF, which is a line still incomplete.
    QByteArray pending;
    QStringList lines; //!< received, not yet matched

    // Moves each complete line into lines, decoded as UTF-8 and without its CR LF. For example,
    // "AB\r\nC" gives the line "AB" and leaves "C" pending until its CR LF arrives.
    void pump()
    {
        pending += socket.readAll();
        int end;
        while ((end = pending.indexOf("\r\n")) >= 0) {
            lines << QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 2);
        }
    }
};

WireScript::WireScript() = default;
// Defined here, where Client is complete, because the unique_ptr members must be able to delete
// it.
WireScript::~WireScript() = default;

void WireScript::setVariable(const QString &name, const QString &value)
{
    m_variables.insert(name, value);
}

QString WireScript::variable(const QString &name) const
{
    return m_variables.value(name);
}

QString WireScript::error() const
{
    return m_error;
}

// Keeps the message and returns false, so a step can end with "return fail(...)".
bool WireScript::fail(const QString &message)
{
    m_error = message;
    return false;
}

// Searches linearly by name and gives nullptr when no connect step has created that name.
WireScript::Client *WireScript::client(const QString &name)
{
    for (const auto &c : m_clients) {
        if (c->name == name) {
            return c.get();
        }
    }
    return nullptr;
}

bool WireScript::substitute(const QString &text, QString *out)
{
    static const QRegularExpression reference(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QString result;
    int from = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!m_variables.contains(m.captured(1))) {
            return fail(QStringLiteral("unknown value {%1}").arg(m.captured(1)));
        }
        result += text.mid(from, m.capturedStart() - from) + m_variables.value(m.captured(1));
        from = m.capturedEnd();
    }
    *out = result + text.mid(from);
    return true;
}

bool WireScript::run(const QString &path)
{
    if (!runFile(path)) {
        return false;
    }
    // What arrives after the last step is unexpected as well; give it a moment to arrive.
    QTest::qWait(50);
    // Any line a client still holds after the short wait was never expected, so the fixture fails.
    for (const auto &c : m_clients) {
        c->pump();
        if (!c->lines.isEmpty()) {
            return fail(QStringLiteral("after the last step %1 got more: %2").arg(c->name, c->lines.join(QStringLiteral(" | "))));
        }
    }
    return true;
}

bool WireScript::runFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read ") + path);
    }
    // A trailing CR is dropped from each line, so a fixture saved with CR LF reads the same. A "#"
    // counts only in the first column.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    const QFileInfo info(path);
    const QString where = info.fileName() + QLatin1Char(':');
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        bool done;
        if (line.startsWith(QLatin1String("include "))) {
            // The path is taken relative to the including file. Errors come back already prefixed,
            // so they nest as "outer.wire:3: inner.wire:5: ...".
            done = runFile(info.dir().filePath(line.mid(8).trimmed()));
        } else {
            done = true;
            if (line.contains(QLatin1String("{len}"))) {
                // The payload is the next line the same client writes.
                const QString head = line.left(line.indexOf(QLatin1Char(' ')) + 1);
                // The payload is the next line that starts with the same head, for example "a> ".
                // Steps of other clients in between are skipped.
                int next = i + 1;
                while (next < lines.size() && !lines.at(next).startsWith(head)) {
                    ++next;
                }
                QString payload;
                done = next < lines.size() ? substitute(lines.at(next).mid(head.size()), &payload) : fail(QStringLiteral("no payload follows"));
                // The length is the payload's UTF-8 bytes plus 2 for CR LF: "hello" gives 7 and
                // "안녕" (6 bytes) gives 8. It is set before step(line), so this line's own "{len}"
                // is replaced.
                m_variables.insert(QStringLiteral("len"), QString::number(payload.toUtf8().size() + 2));
            }
            done = done && step(line);
        }
        if (!done) {
            // Each level prefixes its file name and its 1-based line number.
            m_error = where + QString::number(i + 1) + QStringLiteral(": ") + m_error;
            return false;
        }
    }
    return true;
}

// Splits at the first blank; for example, "a> PVER 1" gives the head "a>" and the rest "PVER 1". A
// head ending in ">" or "<" names an existing connection once that character is dropped. Any other
// head is a name whose rest is a command.
bool WireScript::step(const QString &line)
{
    const int blank = line.indexOf(QLatin1Char(' '));
    const QString head = blank < 0 ? line : line.left(blank);
    const QString rest = blank < 0 ? QString() : line.mid(blank + 1);

    if (head.endsWith(QLatin1Char('>')) || head.endsWith(QLatin1Char('<'))) {
        Client *c = client(head.chopped(1));
        if (!c) {
            return fail(QStringLiteral("no connection called ") + head.chopped(1));
        }
        if (head.endsWith(QLatin1Char('<'))) {
            return expect(c, rest);
        }
        QString text;
        if (!substitute(rest, &text)) {
            return false;
        }
        if (c->socket.state() != QAbstractSocket::ConnectedState) {
            return fail(c->name + QStringLiteral(" is not connected"));
        }
        c->socket.write(text.toUtf8() + "\r\n");
        c->socket.flush();
        return true;
    }

    if (rest.startsWith(QLatin1String("connect "))) {
        if (client(head)) {
            return fail(head + QStringLiteral(" is connected already"));
        }
        QString address;
        if (!substitute(rest.mid(8), &address)) {
            return false;
        }
        // The port is the part after the last colon, and everything before it is the host.
        const int colon = address.lastIndexOf(QLatin1Char(':'));
        m_clients.push_back(std::make_unique<Client>());
        Client *c = m_clients.back().get();
        c->name = head;
        c->socket.connectToHost(address.left(colon), address.mid(colon + 1).toUShort());
        if (!c->socket.waitForConnected(s_waitMs)) {
            return fail(QStringLiteral("%1 cannot connect to %2: %3").arg(head, address, c->socket.errorString()));
        }
        return true;
    }
    if (rest == QLatin1String("closed")) {
        Client *c = client(head);
        if (!c) {
            return fail(QStringLiteral("no connection called ") + head);
        }
        // Pumps while waiting, so lines sent just before the close are still collected. The pump
        // after the wait catches whatever is left.
        const bool closed = QTest::qWaitFor(
            [c] {
                c->pump();
                return c->socket.state() == QAbstractSocket::UnconnectedState;
            },
            s_waitMs);
        c->pump();
        if (!c->lines.isEmpty()) {
            return fail(QStringLiteral("%1 got more before the end: %2").arg(head, c->lines.join(QStringLiteral(" | "))));
        }
        return closed || fail(head + QStringLiteral(" is still connected"));
    }
    return fail(QStringLiteral("cannot read the step"));
}

// Waits up to s_waitMs for a line, then compares only the oldest unmatched one.
bool WireScript::expect(Client *c, const QString &pattern)
{
    (void)QTest::qWaitFor(
        [c] {
            c->pump();
            return !c->lines.isEmpty();
        },
        s_waitMs);
    if (c->lines.isEmpty()) {
        return fail(QStringLiteral("%1 got nothing, expected: %2").arg(c->name, pattern));
    }
    const QString got = c->lines.takeFirst();
    // Splits on single blanks, so "A  B" has three fields with an empty middle one, and blanks
    // must match exactly.
    const QStringList want = pattern.split(QLatin1Char(' '));
    const QStringList fields = got.split(QLatin1Char(' '));
    const auto mismatch = [&](const QString &why) {
        return fail(QStringLiteral("%1 %2\n   expected: %3\n   received: %4").arg(c->name, why, pattern, got));
    };
    if (want.size() != fields.size()) {
        return mismatch(QStringLiteral("got %1 fields instead of %2").arg(fields.size()).arg(want.size()));
    }
    static const QRegularExpression capture(QStringLiteral("^\\{\\?([A-Za-z0-9_]+)\\}$"));
    // Captures are committed only after every field has matched, so a failed line sets no
    // variable. A field cannot use a capture from the same pattern, because substitute reads
    // m_variables.
    QHash<QString, QString> captured;
    for (int i = 0; i < want.size(); ++i) {
        if (want.at(i) == QLatin1String("{*}")) {
            continue;
        }
        const QRegularExpressionMatch m = capture.match(want.at(i));
        if (m.hasMatch()) {
            captured.insert(m.captured(1), fields.at(i));
            continue;
        }
        QString expected;
        if (!substitute(want.at(i), &expected)) {
            return false;
        }
        if (expected != fields.at(i)) {
            // The reported field index counts from 0, so field 0 is the command word.
            return mismatch(QStringLiteral("differs in field %1").arg(i));
        }
    }
    for (auto it = captured.cbegin(); it != captured.cend(); ++it) {
        m_variables.insert(it.key(), it.value());
    }
    return true;
}
