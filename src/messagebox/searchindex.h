// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

//! Substring search over the text of every memo and conversation of one user, giving exactly the rows
//! that `BODYDATA LIKE '%query%'` gives (ASCII letters match either case, every other character only
//! itself; "%", "_" and quotes are plain characters), Korean words with or without particles alike.
//!
//! Each text is cut into its characters and its pairs of neighbouring characters; a posting list per
//! character and per pair holds the messages that contain it. A one- or two-character query is
//! answered by one list; a longer one by intersecting the lists of its pairs and confirming each
//! candidate in the folded text. The lists are kept in a file of the viewer's own beside the store
//! ("messagebox-search.db"), extended as the client adds messages and rebuilt when the file is
//! missing or damaged; the client's files are only read.
class SearchIndex
{
public:
    struct Hit {
        MessageKey key;
        qint64 date = 0; //!< yyyyMMddhhmmss as a number
        quint32 doc = 0; //!< for uuid()
    };

    explicit SearchIndex(const QString &dataDirectory);
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    //! Loads the saved lists, reads the stores and brings the lists up to date. False when a store
    //! could not be read (the others are searched all the same; see problems()).
    bool open();
    //! Takes in the messages added or removed since the last call.
    bool update();

    //! Matches, newest first. An empty query lists every message.
    QVector<Hit> search(const QString &query) const;
    QString uuid(const Hit &hit) const;
    //! The number of matches only (what the benchmark compares).
    int count(const QString &query) const;
    int size() const;

    //! One line per store that could not be read; empty when all could.
    QStringList problems() const;
    //! The saved file was missing or damaged and has been written anew at the last open().
    bool wasRebuilt() const;
    QString indexFile() const;
    //! Saving the lists failed (they still work in memory); the reason.
    QString saveError() const;

    //! Where query occurs in text, as LIKE matches it (positions and lengths in UTF-16 units).
    static QVector<QPair<int, int>> matchRanges(const QString &text, const QString &query);

private:
    struct Doc {
        qint64 mid = 0;
        qint64 date = 0;
        QString uuid;
        quint32 offset = 0;
        quint32 length = 0;
        MessageSource source = MessageSource::Inbox;
        bool alive = false;
        bool hasText = false;
    };
    struct Posting {
        std::string bytes; //!< ascending doc ids, delta-coded in 7-bit groups
        quint32 last = 0;
        quint32 count = 0;
    };
    struct SourceState {
        bool loaded = false;
        qint64 maxMid = 0;
        int alive = 0;
        QString problem;
    };
    struct Row {
        qint64 mid;
        qint64 date;
        QString uuid;
        QByteArray text;
        bool hasText;
    };

    bool loadSaved();
    bool syncSource(MessageSource source, bool full, std::vector<quint32> *added, std::vector<quint32> *removed);
    quint32 addDoc(MessageSource source, const Row &row);
    void tokenize(quint32 id, const char *text, int length);
    void sortByDate();
    bool save(const std::vector<quint32> &added, const std::vector<quint32> &removed, bool fresh);
    bool rebuildFile();
    std::vector<quint32> candidates(const QByteArray &folded) const;
    std::vector<quint32> decode(const Posting &posting) const;
    void collect(const std::vector<quint32> &ids, const QByteArray *verify, std::vector<char> *marks) const;
    template<typename F>
    void forEachMatch(const QString &query, F &&onMatch) const;

    MessageArchive m_archive;
    QString m_indexFile;
    std::vector<Doc> m_docs;
    std::string m_arena;
    std::unordered_map<quint64, Posting> m_postings;
    std::vector<quint32> m_byDate;
    std::vector<quint32> m_rank; //!< place of each doc in m_byDate
    std::vector<Hit> m_ranked; //!< what a hit carries, in m_byDate order
    SourceState m_sources[MessageSourceCount];
    int m_segments = 0;
    bool m_rebuilt = false;
    QString m_saveError;
};
Q_DECLARE_TYPEINFO(SearchIndex::Hit, Q_MOVABLE_TYPE);
