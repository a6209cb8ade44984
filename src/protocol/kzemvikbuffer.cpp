// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikbuffer.h"
#include "protocol_debug.h"

#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/socket.h>

namespace
{
//! The smallest block, and the least room worth receiving into before a new block is taken.
constexpr int MinBlock = 4096;
constexpr int MinRoom = 64 * 1024;
constexpr qint64 MaxHeld = std::numeric_limits<int>::max() / 2;
}

bool KZemvikBuffer::heldElsewhere() const
{
    // Nobody can take a new hold meanwhile: holds are only handed out by this buffer, on this
    // thread. A holder on another thread read the bytes before it let go.
    if (m_block.use_count() > 1) {
        return true;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
}

bool KZemvikBuffer::makeRoom(qint64 count)
{
    const int held = length();
    if (count > MaxHeld - held) {
        return false;
    }
    if (m_capacity - m_size >= count) {
        return true; // past the end: nobody has seen these bytes
    }
    if (m_block && m_start >= held && m_capacity - held >= count && !heldElsewhere()) {
        // Ours alone, and no more to move than was consumed (so appends stay amortised O(1)):
        // what is held moves to the front.
        std::memmove(m_block.get(), m_block.get() + m_start, size_t(held));
        m_size = held;
        m_start = 0;
        return true;
    }
    // A new block (the old one is too small, or somebody holds it): only the held bytes move over.
    const qint64 capacity = qMin<qint64>(MaxHeld, std::max<qint64>({held + count, 2 * qint64(held), MinBlock}));
    std::shared_ptr<char> block(new char[size_t(capacity)], std::default_delete<char[]>());
    if (held > 0) {
        std::memcpy(block.get(), m_block.get() + m_start, size_t(held));
    }
    m_block = std::move(block);
    m_capacity = int(capacity);
    m_size = held;
    m_start = 0;
    return true;
}

void KZemvikBuffer::add(const char *data, int count)
{
    if (count <= 0 || !makeRoom(count)) {
        return;
    }
    std::memcpy(m_block.get() + m_size, data, size_t(count));
    m_size += count;
}

qint64 KZemvikBuffer::readFrom(QIODevice *device, qint64 max)
{
    if (max <= 0) {
        return 0;
    }
    if (m_capacity - m_size >= MinRoom) {
        max = qMin<qint64>(max, m_capacity - m_size); // the caller reads again for the rest
    }
    if (!makeRoom(max)) {
        return -1;
    }
    const qint64 n = device->read(m_block.get() + m_size, max);
    m_size += int(qMax<qint64>(0, n));
    return n;
}

qint64 KZemvikBuffer::receive(int descriptor, qint64 max)
{
    if (max <= 0) {
        return 0;
    }
    if (m_capacity - m_size >= MinRoom) {
        max = qMin<qint64>(max, m_capacity - m_size);
    }
    if (!makeRoom(max)) {
        return -1;
    }
    const ssize_t n = ::recv(descriptor, m_block.get() + m_size, size_t(max), MSG_DONTWAIT);
    if (n < 0) {
        return errno == EAGAIN ? 0 : -1;
    }
    m_size += int(n);
    return n;
}

void KZemvikBuffer::add(const QByteArray &bytes)
{
    add(bytes.constData(), bytes.size());
}

int KZemvikBuffer::length() const
{
    return m_size - m_start;
}

int KZemvikBuffer::findNewline() const
{
    const int len = length();
    const char *base = constData();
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
    const void *hit = ::memmem(constData(), size_t(length()), text.constData(), size_t(text.size()));
    return hit ? int(static_cast<const char *>(hit) - constData()) : -1;
}

QByteArray KZemvikBuffer::left(int n) const
{
    if (n < 0 || n > length()) {
        qCWarning(KZEMVIK_PROTOCOL) << "Buffer size" << length() << "< asked size" << n << "!";
        return QByteArray();
    }
    return QByteArray(constData(), n);
}

QByteArray KZemvikBuffer::mid(int pos, int n) const
{
    if (pos < 0 || n < 0 || pos > length() || n > length() - pos) {
        return QByteArray();
    }
    return QByteArray(constData() + pos, n);
}

bool KZemvikBuffer::remove(int n)
{
    if (n < 0 || n > length()) {
        qCWarning(KZEMVIK_PROTOCOL) << "KZemvikBuffer - WARNING - size" << length() << "< asked size" << n << "!";
        return false;
    }
    m_start += n;
    m_scanFrom = qMax(0, m_scanFrom - n);
    if (m_start == m_size && !heldElsewhere()) {
        // All consumed: the block is used again from its start (a held one is only appended to).
        m_start = 0;
        m_size = 0;
        m_scanFrom = 0;
    }
    return true;
}

void KZemvikBuffer::clear()
{
    m_block.reset();
    m_capacity = 0;
    m_size = 0;
    m_start = 0;
    m_scanFrom = 0;
}

const char *KZemvikBuffer::constData() const
{
    return m_block ? m_block.get() + m_start : "";
}

std::shared_ptr<const char> KZemvikBuffer::owner() const
{
    return m_block;
}
