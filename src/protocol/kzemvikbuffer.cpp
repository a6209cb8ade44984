// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikbuffer.h"
#include "protocol_debug.h"

#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/socket.h>

void KZemvikBuffer::compact()
{
    // Once the consumed prefix dominates, so appends stay amortised O(1).
    if (m_start > 0 && m_start >= m_data.size() / 2) {
        m_data.remove(0, m_start);
        m_start = 0;
    }
}

void KZemvikBuffer::add(const char *data, int count)
{
    if (count <= 0) {
        return;
    }
    compact();
    m_data.append(data, count);
}

qint64 KZemvikBuffer::readFrom(QIODevice *device, qint64 max)
{
    if (max <= 0) {
        return 0;
    }
    compact();
    const int held = m_data.size();
    max = qMin<qint64>(max, std::numeric_limits<int>::max() / 2 - held);
    if (max <= 0) {
        return -1;
    }
    m_data.resize(held + int(max)); // grows geometrically and keeps the capacity when cut back
    const qint64 n = device->read(m_data.data() + held, max);
    m_data.resize(held + int(qMax<qint64>(0, n)));
    return n;
}

qint64 KZemvikBuffer::receive(int descriptor, qint64 max)
{
    if (max <= 0) {
        return 0;
    }
    compact();
    const int held = m_data.size();
    max = qMin<qint64>(max, std::numeric_limits<int>::max() / 2 - held);
    if (max <= 0) {
        return -1;
    }
    m_data.resize(held + int(max));
    const ssize_t n = ::recv(descriptor, m_data.data() + held, size_t(max), MSG_DONTWAIT);
    m_data.resize(held + int(qMax<ssize_t>(0, n)));
    if (n < 0) {
        return errno == EAGAIN ? 0 : -1;
    }
    return n;
}

void KZemvikBuffer::add(const QByteArray &bytes)
{
    add(bytes.constData(), bytes.size());
}

int KZemvikBuffer::length() const
{
    return m_data.size() - m_start;
}

int KZemvikBuffer::findNewline() const
{
    const int len = length();
    const char *base = m_data.constData() + m_start;
    int pos = m_scanFrom;
    while (pos < len - 1) {
        const void *cr = std::memchr(base + pos, '\r', size_t(len - 1 - pos));
        if (!cr) {
            break;
        }
        pos = int(static_cast<const char *>(cr) - base);
        if (base[pos + 1] == '\n') {
            m_scanFrom = pos;
            return pos;
        }
        ++pos;
    }
    m_scanFrom = qMax(0, len - 1);
    return -1;
}

int KZemvikBuffer::find(const QByteArray &text) const
{
    const int pos = m_data.indexOf(text, m_start);
    return pos < 0 ? -1 : pos - m_start;
}

QByteArray KZemvikBuffer::left(int n) const
{
    if (n < 0 || n > length()) {
        qCWarning(KZEMVIK_PROTOCOL) << "Buffer size" << length() << "< asked size" << n << "!";
        return QByteArray();
    }
    return QByteArray(m_data.constData() + m_start, n);
}

QByteArray KZemvikBuffer::mid(int pos, int n) const
{
    if (pos < 0 || n < 0 || pos > length() || n > length() - pos) {
        return QByteArray();
    }
    return QByteArray(m_data.constData() + m_start + pos, n);
}

bool KZemvikBuffer::remove(int n)
{
    if (n < 0 || n > length()) {
        qCWarning(KZEMVIK_PROTOCOL) << "KZemvikBuffer - WARNING - size" << length() << "< asked size" << n << "!";
        return false;
    }
    m_start += n;
    m_scanFrom = qMax(0, m_scanFrom - n);
    if (m_start == m_data.size()) {
        m_data.clear();
        m_start = 0;
        m_scanFrom = 0;
    }
    return true;
}

void KZemvikBuffer::clear()
{
    m_data.clear();
    m_start = 0;
    m_scanFrom = 0;
}

const char *KZemvikBuffer::constData() const
{
    return m_data.constData() + m_start;
}
