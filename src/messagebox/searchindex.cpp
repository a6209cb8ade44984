// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "searchindex.h"
#include "messagebox_debug.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>

namespace
{
// A saved file whose version differs from this one is not loaded; the index is built again from
// the stores.
constexpr int s_formatVersion = 1;
// A saved file with more segments than this is written anew in one piece at the next open.
constexpr int s_maxSegments = 24;

//! SQLite's LIKE folds ASCII letters only; so do we, on the UTF-8 bytes.
void foldInto(const char *data, int length, std::string *out)
{
    // Only the bytes just appended are folded. Bytes of 0x80 and above are never in 'A'..'Z', so
    // Hangul and other non-ASCII text stays as it is.
    const size_t start = out->size();
    out->append(data, size_t(length));
    for (size_t i = start; i < out->size(); ++i) {
        char &c = (*out)[i];
        if (c >= 'A' && c <= 'Z') {
            c = char(c + ('a' - 'A'));
        }
    }
}

QByteArray folded(const QString &text)
{
    // Queries are folded the same way as the stored texts, so their bytes can be compared directly
    // with the arena.
    QByteArray bytes = text.toUtf8();
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c + ('a' - 'A'));
        }
    }
    return bytes;
}

//! Next code point of UTF-8 text; a byte that starts no valid sequence stands for itself (as a
//! value above the Unicode range), so any text has a key for each of its characters.
quint32 nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    // Example: "가" is EA B0 80. The lead byte gives extra 2 and cp 0xA; then 0xA<<6|0x30 = 0x2B0,
    // and 0x2B0<<6|0x00 = 0xAC00. Bad bytes map to 0x1FFF80..0x1FFFFF, which stays within 21 bits.
    const unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return c;
    }
    int extra = 0;
    quint32 cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++p;
        return 0x1FFF00u | c;
    }
    // There are not enough bytes left for the sequence. Only the lead byte is consumed, as a value
    // of its own.
    if (end - p <= extra) {
        ++p;
        return 0x1FFF00u | c;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return 0x1FFF00u | c;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra + 1;
    return cp;
}

quint64 unigramKey(quint32 a)
{
    return a;
}

quint64 bigramKey(quint32 a, quint32 b)
{
    // Each code point fits in 21 bits, so a and b fill bits 0..41 without overlap. Bit 42 keeps
    // every pair key apart from every single-character key, which are all below 2^21.
    return (quint64(1) << 42) | (quint64(a) << 21) | b;
}

//! The keys a text is found by (every character, every pair of neighbours), sorted, each once.
//! The vector is reused by the next call on the same thread.
const std::vector<quint64> &distinctKeys(const char *text, int length)
{
    // The caller must be done with the returned reference before the next call on the same thread.
    // Example: "aab" gives the keys a, b, (a,a) and (a,b).
    static thread_local std::vector<quint64> keys;
    keys.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *end = p + length;
    bool havePrevious = false;
    quint32 previous = 0;
    while (p < end) {
        const quint32 cp = nextCodePoint(p, end);
        keys.push_back(unigramKey(cp));
        if (havePrevious) {
            keys.push_back(bigramKey(previous, cp));
        }
        previous = cp;
        havePrevious = true;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

void appendVarint(std::string *out, quint32 value)
{
    // Seven bits per byte, lowest bits first, with the high bit meaning that more bytes follow.
    // For example, 300 is written as 0xAC 0x02.
    while (value >= 0x80) {
        out->push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out->push_back(char(value));
}

bool readVarint(const unsigned char *&p, const unsigned char *end, quint32 *value)
{
    quint32 result = 0;
    // At most five bytes are read. Running out of input, or a fifth byte that still has its high
    // bit set, returns false.
    for (int shift = 0; shift < 35 && p < end; shift += 7) {
        const unsigned char byte = *p++;
        result |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    return false;
}

//! Substring test for short needles: memchr finds each place of the needle's last byte (in Hangul
//! the most varied one), memcmp checks the rest; faster than a general memmem on short texts.
bool contains(const char *text, size_t length, const QByteArray &needle)
{
    // The needle must not be empty, because its last byte is read. p starts at n-1, so p-(n-1)
    // never points before the text. For "abc", each 'c' at index 2 or later is found, then the two
    // bytes before it are compared.
    const size_t n = size_t(needle.size());
    if (n > length) {
        return false;
    }
    const char last = needle.at(int(n) - 1);
    const char *p = text + n - 1;
    const char *const end = text + length;
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, last, size_t(end - p)));
        if (!p) {
            return false;
        }
        if (std::memcmp(p - (n - 1), needle.constData(), n - 1) == 0) {
            return true;
        }
        ++p;
    }
    return false;
}

qint64 dateNumber(const QString &date)
{
    bool ok = false;
    // Only the first 14 characters are parsed, and anything unparsable gives 0. In the stored form
    // "yyyyMMddhhmmss", numeric order is date order.
    const qint64 value = date.left(14).toLongLong(&ok);
    return ok ? value : 0;
}

//! The viewer's own read-write connection to its index file.
class IndexFile
{
public:
    explicit IndexFile(const QString &file)
    {
        // A failed open may still leave a handle. It is closed by the destructor. A null handle is
        // reported as "out of memory".
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            fail();
            return;
        }
        // Waits up to 2000 ms for a lock before a statement fails as busy.
        sqlite3_busy_timeout(m_pDb, 2000);
        // The file is a cache of what the store holds: a crash costs a rebuild, never data.
        exec("PRAGMA synchronous=OFF;");
    }
    ~IndexFile()
    {
        sqlite3_close(m_pDb);
    }
    IndexFile(const IndexFile &) = delete;
    IndexFile &operator=(const IndexFile &) = delete;

    bool ok() const
    {
        return m_error.isEmpty();
    }
    QString error() const
    {
        return m_error;
    }
    bool exec(const char *sql)
    {
        // Once anything has failed, later exec, prepare and run calls do nothing. A whole chain of
        // steps can therefore be checked with a single ok() at the end, and error() keeps the
        // first failure.
        if (!ok()) {
            return false;
        }
        if (sqlite3_exec(m_pDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
            return false;
        }
        return true;
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (ok() && sqlite3_prepare_v2(m_pDb, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            fail();
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    }
    //! Steps a statement that returns no rows, then resets it for the next values.
    bool run(sqlite3_stmt *stmt)
    {
        const int rc = sqlite3_step(stmt);
        // The statement is reset and its bindings cleared even after a failure, so it can be
        // stepped again with new values.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) {
            fail();
            return false;
        }
        return true;
    }
    void fail()
    {
        if (m_error.isEmpty()) {
            m_error = m_pDb ? QString::fromUtf8(sqlite3_errmsg(m_pDb)) : QStringLiteral("out of memory");
        }
    }
    sqlite3 *db() const
    {
        return m_pDb;
    }

private:
    sqlite3 *m_pDb = nullptr;
    QString m_error;
};

// Finalizes the statement when the scope ends. sqlite3_finalize on a null statement does nothing,
// so a failed prepare needs no special case.
struct Finalizer {
    sqlite3_stmt *stmt;
    ~Finalizer()
    {
        sqlite3_finalize(stmt);
    }
};
}

SearchIndex::SearchIndex(const QString &dataDirectory)
    : m_archive(dataDirectory)
    , m_indexFile(dataDirectory.isEmpty() ? QString() : QDir(dataDirectory).filePath(QStringLiteral("messagebox-search.db")))
{
}

SearchIndex::~SearchIndex() = default;

QString SearchIndex::indexFile() const
{
    return m_indexFile;
}

bool SearchIndex::wasRebuilt() const
{
    return m_rebuilt;
}

QString SearchIndex::saveError() const
{
    return m_saveError;
}

int SearchIndex::size() const
{
    // Counts live documents only; dead slots are not in m_byDate.
    return int(m_byDate.size());
}

QStringList SearchIndex::problems() const
{
    QStringList out;
    for (const SourceState &state : m_sources) {
        if (!state.problem.isEmpty()) {
            out.append(state.problem);
        }
    }
    return out;
}

void SearchIndex::tokenize(quint32 id, const char *text, int length)
{
    const std::vector<quint64> &keys = distinctKeys(text, length);
    for (const quint64 key : keys) {
        Posting &posting = m_postings[key];
        // Ids reach each list in increasing order. The first id is stored as it is, each later one
        // as its difference from the one before: ids 5, 9, 10 are stored as 5, 4, 1.
        appendVarint(&posting.bytes, posting.count == 0 ? id : id - posting.last);
        posting.last = id;
        ++posting.count;
    }
}

quint32 SearchIndex::addDoc(MessageSource source, const Row &row)
{
    // A document's id is its index in m_docs. Dead documents keep their slot until open compacts
    // the list.
    const auto id = quint32(m_docs.size());
    Doc doc;
    doc.source = source;
    doc.mid = row.mid;
    doc.date = row.date;
    doc.uuid = row.uuid;
    doc.alive = true;
    doc.hasText = row.hasText;
    doc.offset = quint32(m_arena.size());
    // The folded text goes into the shared arena, where offset and length locate it. Tokenizing
    // reads it back from there, so the keys come from the folded text.
    foldInto(row.text.constData(), row.text.size(), &m_arena);
    doc.length = quint32(row.text.size());
    m_docs.push_back(doc);
    tokenize(id, m_arena.data() + doc.offset, int(doc.length));
    return id;
}

void SearchIndex::sortByDate()
{
    m_byDate.clear();
    for (quint32 id = 0; id < m_docs.size(); ++id) {
        if (m_docs[id].alive) {
            m_byDate.push_back(id);
        }
    }
    // Newest date first; among equal dates the higher id comes first. m_rank maps each id to its
    // position, and m_ranked holds the Hit for each position.
    std::sort(m_byDate.begin(), m_byDate.end(), [this](quint32 a, quint32 b) {
        const Doc &x = m_docs[a];
        const Doc &y = m_docs[b];
        if (x.date != y.date) {
            return x.date > y.date;
        }
        return a > b;
    });
    m_rank.assign(m_docs.size(), 0);
    m_ranked.clear();
    m_ranked.reserve(m_byDate.size());
    for (size_t rank = 0; rank < m_byDate.size(); ++rank) {
        const quint32 id = m_byDate[rank];
        m_rank[id] = quint32(rank);
        m_ranked.push_back({{m_docs[id].source, m_docs[id].mid}, m_docs[id].date, id});
    }
}

bool SearchIndex::loadSaved()
{
    // Any false return leaves the docs and postings partly filled. open discards them and builds
    // everything from the stores.
    if (m_indexFile.isEmpty() || !QFileInfo::exists(m_indexFile)) {
        return false;
    }
    IndexFile file(m_indexFile);
    auto readInt = [&file](const char *key, qint64 *value) {
        sqlite3_stmt *stmt = file.prepare("SELECT value FROM meta WHERE key=?;");
        Finalizer f{stmt};
        if (!stmt) {
            return false;
        }
        sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            return false;
        }
        *value = sqlite3_column_int64(stmt, 0);
        return true;
    };
    qint64 version = 0;
    qint64 segments = 0;
    qint64 next = 0;
    // next is the number of id slots. It must lie between 0 and 2^31, so it can size m_docs.
    if (!readInt("version", &version) || version != s_formatVersion || !readInt("segments", &segments) || !readInt("next", &next) || next < 0
        || next > (qint64(1) << 31)) {
        qCInfo(KZEMVIK_MESSAGEBOX) << "search index" << m_indexFile << "is unusable:" << file.error();
        return false;
    }
    // Slots with no doc row keep the default Doc. Loaded documents get no arena text here;
    // syncSource gives their text back during the first full pass.
    m_docs.assign(size_t(next), Doc());
    {
        sqlite3_stmt *stmt = file.prepare("SELECT id, source, mid, date, uuid FROM doc;");
        Finalizer f{stmt};
        if (!stmt) {
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(stmt, 0);
            const int source = sqlite3_column_int(stmt, 1);
            if (id < 0 || id >= next || source < 0 || source >= MessageSourceCount) {
                return false;
            }
            Doc &doc = m_docs[size_t(id)];
            doc.source = MessageSource(source);
            doc.mid = sqlite3_column_int64(stmt, 2);
            doc.date = sqlite3_column_int64(stmt, 3);
            doc.uuid = StoreReader::text(stmt, 4);
            doc.alive = true;
        }
        if (rc != SQLITE_DONE) {
            return false;
        }
    }
    // The segments of one gram come in seg order and are joined into a single in-memory list. Ids
    // must keep rising across segments, and the check below enforces this.
    sqlite3_stmt *stmt = file.prepare("SELECT gram, last, count, ids FROM posting ORDER BY gram, seg;");
    Finalizer f{stmt};
    if (!stmt) {
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Posting &posting = m_postings[quint64(sqlite3_column_int64(stmt, 0))];
        const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(stmt, 3));
        const auto *end = p + sqlite3_column_bytes(stmt, 3);
        const qint64 count = sqlite3_column_int64(stmt, 2);
        quint32 id = 0;
        for (qint64 i = 0; i < count; ++i) {
            quint32 delta = 0;
            // A blob that is missing or too short, a zero delta after the first id, or an id of
            // next or more marks the file as unusable.
            if (!p || !readVarint(p, end, &delta) || (i > 0 && delta == 0) || quint64(id) + delta >= quint64(next)) {
                return false;
            }
            id += delta;
            if (posting.count > 0 && id <= posting.last) {
                return false;
            }
            appendVarint(&posting.bytes, posting.count == 0 ? id : id - posting.last);
            posting.last = id;
            ++posting.count;
        }
        // The blob must be fully used, and the final id must equal the stored last, or the file is
        // rejected.
        if (p != end || (count > 0 && qint64(id) != sqlite3_column_int64(stmt, 1))) {
            return false;
        }
    }
    if (rc != SQLITE_DONE) {
        return false;
    }
    m_segments = int(segments);
    return true;
}

bool SearchIndex::syncSource(MessageSource source, bool full, std::vector<quint32> *added, std::vector<quint32> *removed)
{
    SourceState &state = m_sources[int(source)];
    StoreReader reader(m_archive.file(source));
    if (!reader.open(MessageArchive::table(source))) {
        state.problem = MessageArchive::describe(source, reader.status(), reader.errorString());
        // A Busy store keeps its loaded state, so its indexed messages stay searchable. Its
        // problem is still set.
        if (reader.status() != StoreReader::Status::Busy) {
            // What cannot be read is not searched; it comes back when the file can be read again.
            state.loaded = false;
        }
        return false;
    }
    const QString table = MessageArchive::table(source);
    // Marks a document dead, records it for save, and lowers the store's live count.
    auto kill = [&](quint32 id) {
        m_docs[id].alive = false;
        removed->push_back(id);
        --state.alive;
    };
    auto take = [&](sqlite3_stmt *stmt) {
        Row row;
        row.mid = sqlite3_column_int64(stmt, 0);
        row.uuid = StoreReader::text(stmt, 1);
        row.date = dateNumber(StoreReader::text(stmt, 2));
        // A NULL BODYDATA gives hasText false. Such a message never matches a non-empty query.
        row.hasText = sqlite3_column_type(stmt, 3) != SQLITE_NULL;
        row.text = StoreReader::bytes(stmt, 3);
        return row;
    };
    // Rows are read in short statements: between two of them the client's writes go through,
    // so reading a large store never keeps the client waiting for long.
    const QString select = QStringLiteral("SELECT MID, UUID, DATE, BODYDATA FROM %1 WHERE MID > ? ORDER BY MID LIMIT 2000;").arg(table);
    // Pages through the table by MID, 2000 rows at a time, starting after the given MID. It stops
    // at the first page with fewer rows, so a table ending on a full page costs one more, empty,
    // query.
    auto scan = [&reader, &select](qint64 after, const std::function<void(sqlite3_stmt *)> &onRow) {
        for (;;) {
            int rows = 0;
            if (!reader.forEach(select, {after}, [&](sqlite3_stmt *stmt) {
                    after = sqlite3_column_int64(stmt, 0);
                    ++rows;
                    onRow(stmt);
                    return true;
                })) {
                return false;
            }
            if (rows < 2000) {
                return true;
            }
        }
    };

    // Incremental pass: used only when a full pass was not asked for and the store was loaded
    // before.
    if (!full && state.loaded) {
        qint64 count = 0;
        qint64 maxMid = 0;
        bool ok = reader.forEach(QStringLiteral("SELECT count(*), ifnull(max(MID), 0) FROM %1;").arg(table), {}, [&](sqlite3_stmt *stmt) {
            count = sqlite3_column_int64(stmt, 0);
            maxMid = sqlite3_column_int64(stmt, 1);
            // Returning false stops after the single row the aggregate gives.
            return false;
        });
        if (ok && maxMid < state.maxMid) {
            full = true; // a store started anew: its row numbers count from the start again
        }
        if (ok && !full) {
            int fresh = 0;
            // Only rows with a MID above the highest one already seen are read and added.
            ok = scan(state.maxMid, [&](sqlite3_stmt *stmt) {
                added->push_back(addDoc(source, take(stmt)));
                state.maxMid = qMax(state.maxMid, m_docs[added->back()].mid);
                ++fresh;
            });
            state.alive += fresh;
            // After the new rows are counted, a store count that differs means rows were deleted.
            // For example, with 100 alive, 3 new and a store count of 101, two are gone. All MIDs
            // are then read, and every document of this store whose MID is absent is killed.
            if (ok && count != state.alive) {
                std::unordered_set<qint64> present;
                ok = reader.forEach(QStringLiteral("SELECT MID FROM %1;").arg(table), {}, [&present](sqlite3_stmt *stmt) {
                    present.insert(sqlite3_column_int64(stmt, 0));
                    return true;
                });
                for (quint32 id = 0; ok && id < m_docs.size(); ++id) {
                    const Doc &doc = m_docs[id];
                    if (doc.alive && doc.source == source && !present.count(doc.mid)) {
                        kill(id);
                    }
                }
            }
        }
        if (!ok) {
            state.problem = MessageArchive::describe(source, reader.status(), reader.errorString());
            return false;
        }
        if (!full) {
            state.problem.clear();
            return true;
        }
    }

    // Everything of the store: saved entries get their text back, the rest is added or dropped.
    std::unordered_map<qint64, quint32> known;
    for (quint32 id = 0; id < m_docs.size(); ++id) {
        const Doc &doc = m_docs[id];
        // When a store that was loaded is read in full, all its documents are killed and added
        // again with new ids. Otherwise, as on the first pass after loading, documents are
        // remembered by MID so they can be reused.
        if (doc.alive && doc.source == source) {
            if (full && state.loaded) {
                kill(id);
            } else {
                known.emplace(doc.mid, id);
            }
        }
    }
    // The count and highest MID are rebuilt from this scan alone.
    state.alive = 0;
    state.maxMid = 0;
    std::vector<quint32> kept;
    const bool ok = scan(std::numeric_limits<qint64>::min(), [&](sqlite3_stmt *stmt) {
        const Row row = take(stmt);
        const auto it = known.find(row.mid);
        // A MID seen with a different uuid is treated as a different message. The old document
        // stays in known and is dropped below, and the row is added as new.
        if (it != known.end() && m_docs[it->second].uuid == row.uuid) {
            Doc &doc = m_docs[it->second];
            // The text is appended to the arena again. Any earlier bytes of this document are
            // simply left unused.
            doc.offset = quint32(m_arena.size());
            foldInto(row.text.constData(), row.text.size(), &m_arena);
            doc.length = quint32(row.text.size());
            doc.hasText = row.hasText;
            kept.push_back(it->second);
            known.erase(it);
        } else {
            added->push_back(addDoc(source, row));
        }
        state.maxMid = qMax(state.maxMid, row.mid);
        ++state.alive;
    });
    if (!ok) {
        // Half a store is worse than none: nothing of it is searched until it reads whole.
        for (const quint32 id : kept) {
            m_docs[id].hasText = false;
        }
        // Leaving loaded false hides every document of this store from search, including those
        // added during this scan.
        state.loaded = false;
        state.problem = MessageArchive::describe(source, reader.status(), reader.errorString());
        return false;
    }
    // Saved documents whose MID never came back, or came back with another uuid, are dead. alive
    // is not lowered for them, because it was counted from the scan.
    for (const auto &entry : known) {
        m_docs[entry.second].alive = false;
        removed->push_back(entry.second);
    }
    state.loaded = true;
    state.problem.clear();
    return true;
}

bool SearchIndex::rebuildFile()
{
    // The new file holds one segment, numbered 0, for each gram.
    m_segments = 0;
    if (m_indexFile.isEmpty()) {
        return false;
    }
    // The old file and its rollback journal are removed first, so nothing from a damaged file can
    // survive into the new one.
    QFile::remove(m_indexFile);
    QFile::remove(m_indexFile + QStringLiteral("-journal"));
    IndexFile file(m_indexFile);
    // All tables and rows are written in one transaction that holds the write lock from the start.
    // After the first error, the remaining steps do nothing.
    file.exec("BEGIN IMMEDIATE;");
    file.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value);");
    file.exec("CREATE TABLE doc (id INTEGER PRIMARY KEY, source INTEGER, mid INTEGER, date INTEGER, uuid TEXT);");
    file.exec("CREATE TABLE posting (gram INTEGER, seg INTEGER, last INTEGER, count INTEGER, ids BLOB, PRIMARY KEY (gram, seg)) WITHOUT ROWID;");
    // next is the full size of m_docs, dead slots included, so that loadSaved accepts every id a
    // posting list holds.
    if (sqlite3_stmt *stmt = file.prepare("INSERT INTO meta (key, value) VALUES ('version', ?), ('segments', 0), ('next', ?);")) {
        Finalizer f{stmt};
        sqlite3_bind_int(stmt, 1, s_formatVersion);
        sqlite3_bind_int64(stmt, 2, qint64(m_docs.size()));
        file.run(stmt);
    }
    if (sqlite3_stmt *stmt = file.prepare("INSERT INTO doc (id, source, mid, date, uuid) VALUES (?, ?, ?, ?, ?);")) {
        Finalizer f{stmt};
        for (quint32 id = 0; file.ok() && id < m_docs.size(); ++id) {
            const Doc &doc = m_docs[id];
            if (!doc.alive) {
                continue;
            }
            const QByteArray uuid = doc.uuid.toUtf8();
            sqlite3_bind_int64(stmt, 1, id);
            sqlite3_bind_int(stmt, 2, int(doc.source));
            sqlite3_bind_int64(stmt, 3, doc.mid);
            sqlite3_bind_int64(stmt, 4, doc.date);
            sqlite3_bind_text(stmt, 5, uuid.constData(), uuid.size(), SQLITE_TRANSIENT);
            file.run(stmt);
        }
    }
    if (sqlite3_stmt *stmt = file.prepare("INSERT INTO posting (gram, seg, last, count, ids) VALUES (?, 0, ?, ?, ?);")) {
        Finalizer f{stmt};
        for (auto it = m_postings.cbegin(); file.ok() && it != m_postings.cend(); ++it) {
            sqlite3_bind_int64(stmt, 1, qint64(it->first));
            sqlite3_bind_int64(stmt, 2, it->second.last);
            sqlite3_bind_int64(stmt, 3, it->second.count);
            // SQLITE_STATIC is enough here because the bytes stay untouched until run has stepped
            // the statement.
            sqlite3_bind_blob(stmt, 4, it->second.bytes.data(), int(it->second.bytes.size()), SQLITE_STATIC);
            file.run(stmt);
        }
    }
    file.exec("COMMIT;");
    if (!file.ok()) {
        m_saveError = file.error();
        qCWarning(KZEMVIK_MESSAGEBOX) << "could not write the search index" << m_indexFile << m_saveError;
        // Rolling back leaves the just-created file without tables. The next loadSaved then fails
        // and the file is built again.
        sqlite3_exec(file.db(), "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    m_saveError.clear();
    return true;
}

bool SearchIndex::save(const std::vector<quint32> &added, const std::vector<quint32> &removed, bool fresh)
{
    // A fresh index replaces the whole file. Otherwise, only the changes are written.
    if (fresh) {
        return rebuildFile();
    }
    if ((added.empty() && removed.empty()) || m_indexFile.isEmpty()) {
        return true;
    }
    // The new messages' lists go into a segment of their own, so a save touches no saved list.
    std::unordered_map<quint64, std::pair<std::string, std::pair<quint32, quint32>>> segment;
    // The added ids rise across all stores, because addDoc hands them out in order, so every delta
    // is positive. Their keys are worked out again from the arena text.
    for (const quint32 id : added) {
        const Doc &doc = m_docs[id];
        const std::vector<quint64> &keys = distinctKeys(m_arena.data() + doc.offset, int(doc.length));
        for (const quint64 key : keys) {
            auto &entry = segment[key];
            // The same encoding as tokenize. first holds the last id and second the count.
            appendVarint(&entry.first, entry.second.second == 0 ? id : id - entry.second.first);
            entry.second.first = id;
            ++entry.second.second;
        }
    }
    IndexFile file(m_indexFile);
    const int seg = m_segments + 1;
    file.exec("BEGIN IMMEDIATE;");
    // Removed documents lose only their doc row; saved posting segments are left as they are.
    if (sqlite3_stmt *stmt = file.prepare("DELETE FROM doc WHERE id=?;")) {
        Finalizer f{stmt};
        for (size_t i = 0; file.ok() && i < removed.size(); ++i) {
            sqlite3_bind_int64(stmt, 1, removed[i]);
            file.run(stmt);
        }
    }
    if (sqlite3_stmt *stmt = file.prepare("INSERT INTO doc (id, source, mid, date, uuid) VALUES (?, ?, ?, ?, ?);")) {
        Finalizer f{stmt};
        for (size_t i = 0; file.ok() && i < added.size(); ++i) {
            const Doc &doc = m_docs[added[i]];
            const QByteArray uuid = doc.uuid.toUtf8();
            sqlite3_bind_int64(stmt, 1, added[i]);
            sqlite3_bind_int(stmt, 2, int(doc.source));
            sqlite3_bind_int64(stmt, 3, doc.mid);
            sqlite3_bind_int64(stmt, 4, doc.date);
            sqlite3_bind_text(stmt, 5, uuid.constData(), uuid.size(), SQLITE_TRANSIENT);
            file.run(stmt);
        }
    }
    if (sqlite3_stmt *stmt = file.prepare("INSERT INTO posting (gram, seg, last, count, ids) VALUES (?, ?, ?, ?, ?);")) {
        Finalizer f{stmt};
        for (auto it = segment.cbegin(); file.ok() && it != segment.cend(); ++it) {
            sqlite3_bind_int64(stmt, 1, qint64(it->first));
            sqlite3_bind_int(stmt, 2, seg);
            sqlite3_bind_int64(stmt, 3, it->second.second.first);
            sqlite3_bind_int64(stmt, 4, it->second.second.second);
            sqlite3_bind_blob(stmt, 5, it->second.first.data(), int(it->second.first.size()), SQLITE_STATIC);
            file.run(stmt);
        }
    }
    if (sqlite3_stmt *stmt = file.prepare("UPDATE meta SET value=? WHERE key=?;")) {
        Finalizer f{stmt};
        // The segment count grows only when a new segment was written. next always records the
        // current number of id slots.
        sqlite3_bind_int(stmt, 1, added.empty() ? m_segments : seg);
        sqlite3_bind_text(stmt, 2, "segments", -1, SQLITE_STATIC);
        file.run(stmt);
        sqlite3_bind_int64(stmt, 1, qint64(m_docs.size()));
        sqlite3_bind_text(stmt, 2, "next", -1, SQLITE_STATIC);
        file.run(stmt);
    }
    file.exec("COMMIT;");
    if (!file.ok()) {
        m_saveError = file.error();
        qCWarning(KZEMVIK_MESSAGEBOX) << "could not save the search index" << m_indexFile << m_saveError;
        sqlite3_exec(file.db(), "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    if (!added.empty()) {
        // m_segments moves on only after the commit has succeeded.
        m_segments = seg;
    }
    m_saveError.clear();
    return true;
}

bool SearchIndex::open()
{
    m_docs.clear();
    m_arena.clear();
    m_postings.clear();
    m_byDate.clear();
    for (SourceState &state : m_sources) {
        state = SourceState();
    }
    m_segments = 0;
    m_rebuilt = false;
    const bool fromFile = loadSaved();
    // A load that failed halfway is cleared. m_rebuilt then makes save write the whole file.
    if (!fromFile) {
        m_docs.clear();
        m_postings.clear();
        m_rebuilt = true;
    }
    std::vector<quint32> added;
    std::vector<quint32> removed;
    bool ok = true;
    for (int s = 0; s < MessageSourceCount; ++s) {
        // syncSource is called before ok is checked, so every store is synced even after an
        // earlier one has failed.
        ok = syncSource(MessageSource(s), true, &added, &removed) && ok;
    }
    const auto dead = size_t(std::count_if(m_docs.cbegin(), m_docs.cend(), [](const Doc &doc) {
        return !doc.alive;
    }));
    // Compaction happens when there are more than 24 segments or dead slots exceed about a
    // quarter. With 1000 slots, 267 dead gives 1068 > 1064 and compacts; 266 does not. Documents
    // of stores that are not loaded are dropped too. The ids are renumbered from 0, while arena
    // offsets stay valid.
    if (fromFile && (m_segments > s_maxSegments || dead * 4 > m_docs.size() + 64)) {
        // Too many pieces or too many dropped messages: the lists are made again from the texts.
        std::vector<Doc> docs;
        docs.swap(m_docs);
        m_postings.clear();
        for (Doc &doc : docs) {
            if (doc.alive && m_sources[int(doc.source)].loaded) {
                const quint32 id = quint32(m_docs.size());
                m_docs.push_back(doc);
                tokenize(id, m_arena.data() + doc.offset, int(doc.length));
            }
        }
        m_rebuilt = true;
    }
    sortByDate();
    // When no store could be read, nothing is saved, so an empty index never overwrites the saved
    // file.
    const bool anyLoaded = std::any_of(std::begin(m_sources), std::end(m_sources), [](const SourceState &state) {
        return state.loaded;
    });
    if (anyLoaded) {
        // The result of the save is not part of open's result; saveError reports it.
        save(added, removed, m_rebuilt);
    }
    return ok;
}

bool SearchIndex::update()
{
    std::vector<quint32> added;
    std::vector<quint32> removed;
    bool ok = true;
    for (int s = 0; s < MessageSourceCount; ++s) {
        ok = syncSource(MessageSource(s), false, &added, &removed) && ok;
    }
    // Ranks depend on every document, so they are sorted again only when something changed.
    if (!added.empty() || !removed.empty()) {
        sortByDate();
        save(added, removed, false);
    }
    return ok;
}

std::vector<quint32> SearchIndex::decode(const Posting &posting) const
{
    std::vector<quint32> ids;
    ids.reserve(posting.count);
    const auto *p = reinterpret_cast<const unsigned char *>(posting.bytes.data());
    const auto *end = p + posting.bytes.size();
    quint32 id = 0;
    quint32 delta = 0;
    // Adds each delta to the running id to rebuild the rising id list.
    while (p < end && readVarint(p, end, &delta)) {
        id += delta;
        ids.push_back(id);
    }
    return ids;
}

std::vector<quint32> SearchIndex::candidates(const QByteArray &query) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(query.constData());
    const auto *end = p + query.size();
    std::vector<quint32> cps;
    while (p < end) {
        cps.push_back(nextCodePoint(p, end));
    }
    // A single character is answered by its own list. An empty query never reaches this point.
    if (cps.size() == 1) {
        const auto it = m_postings.find(unigramKey(cps[0]));
        return it == m_postings.end() ? std::vector<quint32>() : decode(it->second);
    }
    std::vector<const Posting *> lists;
    // Longer queries use only pair lists. A pair with no list means no text can contain the query.
    for (size_t i = 1; i < cps.size(); ++i) {
        const auto it = m_postings.find(bigramKey(cps[i - 1], cps[i]));
        if (it == m_postings.end()) {
            return {};
        }
        lists.push_back(&it->second);
    }
    // The rarest lists come first. unique drops only equal pointers that sit side by side.
    std::sort(lists.begin(), lists.end(), [](const Posting *a, const Posting *b) {
        return a->count < b->count;
    });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    std::vector<quint32> ids = decode(*lists.front());
    // Intersecting stops once 16 ids or fewer remain. The result can then hold extra ids, which
    // the text check in forEachMatch removes.
    for (size_t l = 1; l < lists.size() && ids.size() > 16; ++l) {
        // Merge against the next rarest list; once few remain, checking the text is cheaper.
        std::vector<quint32> kept;
        kept.reserve(ids.size());
        const auto *q = reinterpret_cast<const unsigned char *>(lists[l]->bytes.data());
        const auto *qend = q + lists[l]->bytes.size();
        quint32 id = 0;
        quint32 delta = 0;
        size_t i = 0;
        // Both lists rise, so a single forward walk over each finds the ids they share.
        while (i < ids.size() && q < qend && readVarint(q, qend, &delta)) {
            id += delta;
            while (i < ids.size() && ids[i] < id) {
                ++i;
            }
            if (i < ids.size() && ids[i] == id) {
                kept.push_back(id);
                ++i;
            }
        }
        ids.swap(kept);
    }
    return ids;
}

template<typename F>
void SearchIndex::forEachMatch(const QString &query, F &&onMatch) const
{
    const QByteArray q = folded(query);
    if (q.isEmpty()) {
        // An empty query matches every live document of the loaded stores, in date order.
        for (size_t rank = 0; rank < m_byDate.size(); ++rank) {
            if (m_sources[int(m_ranked[rank].key.source)].loaded) {
                onMatch(rank);
            }
        }
        return;
    }
    const std::vector<quint32> ids = candidates(q);
    if (ids.empty()) {
        return;
    }
    // A one- or two-character query is answered by its list alone; longer ones are confirmed.
    const auto *p = reinterpret_cast<const unsigned char *>(q.constData());
    const auto *end = p + q.size();
    int characters = 0;
    // At most three characters are counted. One- and two-character queries are matched exactly by
    // a single list. With three or more, pair lists do not prove the pairs are adjacent, so the
    // folded text is checked.
    while (p < end && characters < 3) {
        nextCodePoint(p, end);
        ++characters;
    }
    const bool confirm = characters > 2;
    // Matches are marked by their place in date order, then read out in that order.
    std::vector<quint64> ranks((m_byDate.size() + 63) / 64, 0);
    for (const quint32 id : ids) {
        const Doc &doc = m_docs[id];
        // Skips dead documents still listed in postings, documents without text, and documents
        // from stores that are not searched.
        if (!doc.alive || !doc.hasText || !m_sources[int(doc.source)].loaded) {
            continue;
        }
        if (confirm && !contains(m_arena.data() + doc.offset, doc.length, q)) {
            continue;
        }
        const quint32 rank = m_rank[id];
        ranks[rank / 64] |= quint64(1) << (rank % 64);
    }
    for (size_t word = 0; word < ranks.size(); ++word) {
        quint64 bits = ranks[word];
        while (bits) {
            // Takes the lowest set bit, then clears it.
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            onMatch(word * 64 + size_t(bit));
        }
    }
}

QVector<SearchIndex::Hit> SearchIndex::search(const QString &query) const
{
    // Read in date order from a compact copy of what a hit carries: no walk over the documents.
    std::vector<Hit> found;
    found.reserve(query.isEmpty() ? m_ranked.size() : 4096);
    forEachMatch(query, [this, &found](size_t rank) {
        found.push_back(m_ranked[rank]);
    });
    return QVector<Hit>(found.cbegin(), found.cend());
}

int SearchIndex::count(const QString &query) const
{
    int n = 0;
    forEachMatch(query, [&n](size_t) {
        ++n;
    });
    return n;
}

QString SearchIndex::uuid(const Hit &hit) const
{
    // An id outside m_docs gives an empty uuid.
    return hit.doc < m_docs.size() ? m_docs[hit.doc].uuid : QString();
}

QVector<QPair<int, int>> SearchIndex::matchRanges(const QString &text, const QString &query)
{
    QVector<QPair<int, int>> ranges;
    if (query.isEmpty()) {
        return ranges;
    }
    // The same ASCII-only folding as the index, applied to UTF-16 text, so the positions are
    // QString indices that mid can use.
    auto fold = [](QString s) {
        for (QChar &c : s) {
            if (c.unicode() >= 'A' && c.unicode() <= 'Z') {
                c = QChar(c.unicode() + ('a' - 'A'));
            }
        }
        return s;
    };
    const QString haystack = fold(text);
    const QString needle = fold(query);
    // Each search starts after the previous match, so the ranges never overlap: "aaa" searched for
    // "aa" gives only (0, 2).
    for (int at = haystack.indexOf(needle, 0, Qt::CaseSensitive); at >= 0; at = haystack.indexOf(needle, at + needle.size(), Qt::CaseSensitive)) {
        ranges.append({at, int(needle.size())});
    }
    return ranges;
}
