// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "lineframer.h"

LineFramer::LineFramer(const QSet<QString> &payloadCommands)
    : m_payloadCommands(payloadCommands)
{
}

// Cuts one frame off the front of buffer, with p as the line length before its CR LF (the frame
// takes p + 2 bytes); on NeedMore or Error nothing is removed, so the call can simply be repeated
// once more bytes arrive.
LineFramer::Result LineFramer::next(KZemvikBuffer &buffer, Frame &frame)
{
    const int p = buffer.findNewline();
    if (p < 0) {
        // A CR that waits for its LF may sit one byte past the cap.
        if (buffer.length() > m_maxLineLength + 1) {
            m_error = QStringLiteral("line longer than %1 bytes").arg(m_maxLineLength);
            return Result::Error;
        }
        return Result::NeedMore;
    }
    // A line of exactly the cap passes: with a cap of 512, p = 512 is accepted and 513 is
    // rejected.
    if (p > m_maxLineLength) {
        m_error = QStringLiteral("line longer than %1 bytes").arg(m_maxLineLength);
        return Result::Error;
    }
    const QString line = QString::fromUtf8(buffer.constData(), p);
    QStringList fields = CommandLine::split(line);
    // Only the first field, the command word, decides whether a payload follows.
    const bool payload = !m_payloadCommands.isEmpty() && !fields.isEmpty() && m_payloadCommands.contains(fields.first());
    if (!payload) {
        buffer.remove(p + 2);
        frame.line = line;
        frame.fields = std::move(fields);
        frame.hasPayload = false;
        frame.payload.clear();
        return Result::Frame;
    }
    bool ok = false;
    // The last field counts the payload, so "CMD a 5" wants 5 bytes after its CR LF; a bare
    // payload word with no count is an error.
    const qlonglong n = fields.size() >= 2 ? fields.last().toLongLong(&ok) : -1;
    if (!ok || n < 0 || n > m_maxPayloadLength) {
        m_error = QStringLiteral("bad payload length in \"%1\"").arg(line.left(80));
        return Result::Error;
    }
    // The line stays in the buffer until the whole payload has arrived, and is split again on the
    // next call.
    if (buffer.length() - (p + 2) < n) {
        return Result::NeedMore;
    }
    frame.payload = buffer.mid(p + 2, int(n));
    buffer.remove(p + 2 + int(n));
    frame.line = line;
    frame.fields = std::move(fields);
    frame.hasPayload = true;
    return Result::Frame;
}

QString LineFramer::errorString() const
{
    return m_error;
}

void LineFramer::setPayloadCommands(const QSet<QString> &payloadCommands)
{
    m_payloadCommands = payloadCommands;
}

QSet<QString> LineFramer::payloadCommands() const
{
    return m_payloadCommands;
}

void LineFramer::setMaxLineLength(int bytes)
{
    // A negative cap becomes 0.
    m_maxLineLength = qMax(0, bytes);
}

int LineFramer::maxLineLength() const
{
    return m_maxLineLength;
}

void LineFramer::setMaxPayloadLength(int bytes)
{
    m_maxPayloadLength = qMax(0, bytes);
}

int LineFramer::maxPayloadLength() const
{
    return m_maxPayloadLength;
}
