// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>

#include <memory>

class QIODevice;

//! The pending received bytes of one connection; lines and payloads are cut from its front.
//!
//! The bytes live in a block that is only ever appended to: a consumer may keep a stretch of it
//! (a received file block on its way to the disk) by holding the block's owner, without a copy.
//! Bytes somebody may hold are never written over; the buffer goes on in a new block instead.
class KZemvikBuffer
{
public:
    void add(const char *data, int count);
    void add(const QByteArray &bytes);
    //! Reads up to max bytes from device straight onto the end; the count read, or -1 on a read error.
    qint64 readFrom(QIODevice *device, qint64 max);
    //! Receives up to max bytes from a socket descriptor straight onto the end, without waiting;
    //! the count received, 0 when none are there, or -1 on an error.
    qint64 receive(int descriptor, qint64 max);
    int length() const;
    //! Position of the first CR that is followed by LF, or -1. A trailing CR does not end a line yet.
    int findNewline() const;
    int find(const QByteArray &text) const;
    //! A copy of the first n bytes; empty (and logged) when fewer are held.
    QByteArray left(int n) const;
    //! A copy of n bytes starting at pos; empty when they are not all held.
    QByteArray mid(int pos, int n) const;
    //! Drops the first n bytes; nothing changes (and it is logged) when fewer are held.
    bool remove(int n);
    void clear();
    const char *constData() const;
    //! Keeps the held bytes (and everything before them in their block) alive while held.
    std::shared_ptr<const char> owner() const;

private:
    //! Room for count more bytes at the end; false when the buffer would grow too large.
    bool makeRoom(qint64 count);
    //! A block alone in its owner's hands may be written over.
    bool heldElsewhere() const;

    std::shared_ptr<char> m_block;
    int m_capacity = 0;
    int m_size = 0; //!< bytes used in the block
    int m_start = 0; //!< bytes before this offset are consumed
    mutable int m_scanFrom = 0; //!< no line end starts before this offset (relative to m_start)
};
