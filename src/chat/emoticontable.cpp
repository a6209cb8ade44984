// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "emoticontable.h"
#include "chat_debug.h"
#include "chattext.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace
{
// The definition file's name. load() joins it to the directory, and emoticonDirectory() checks for
// it to decide whether the source tree holds emoticons.
const QString s_definitionFile = QStringLiteral("Emoticons_u.sm");

// Adds a slash only when one is missing, so "a/b" and "a/b/" both become "a/b/". An empty
// directory stays empty, and load() treats that as having no emoticons.
QString withSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/'))) {
        return dir;
    }
    return dir + QLatin1Char('/');
}

//! The installed emoticons, else those of the source tree, so a build runs without installing.
QString emoticonDirectory()
{
    // With LocateDirectory this returns the first generic data directory that holds
    // kzemvik/emoticons, or an empty text when none does.
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kzemvik/emoticons"), QStandardPaths::LocateDirectory);
    if (!installed.isEmpty()) {
        return installed;
    }
    // The build-time source directory counts only if its definition file exists. Otherwise the
    // result is empty and the table ends up with no pictures.
    const QString source = QStringLiteral(KZEMVIK_SOURCE_EMOTICONS_DIR);
    return QFileInfo::exists(source + QLatin1Char('/') + s_definitionFile) ? source : QString();
}
}

EmoticonTable::EmoticonTable()
    : EmoticonTable(emoticonDirectory())
{
}

// The directory is normalised before load(), so directory(), load() and convert() can append file
// names to it directly.
EmoticonTable::EmoticonTable(const QString &directory)
    : m_directory(withSlash(directory))
{
    load();
}

QString EmoticonTable::directory() const
{
    return m_directory;
}

QString EmoticonTable::picture(const QString &name) const
{
    return m_pictures.value(name);
}

int EmoticonTable::count() const
{
    return m_pictures.size();
}

void EmoticonTable::load()
{
    // The table starts empty, so a failed open leaves count() at 0 and convert() only decodes the
    // display escapes.
    m_pictures.clear();
    const QString path = m_directory + s_definitionFile;
    QFile file(path);
    // The empty directory is tested on its own because path would then be the bare file name,
    // which would be looked up relative to the working directory.
    if (m_directory.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(KZEMVIK_CHAT) << "File Open Error [" << path << "]";
        return;
    }
    QXmlStreamReader xml(&file);
    // The first call enters the root element, whatever its name. The loop then walks the root's
    // children and descends only into "tab" elements.
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("tab")) {
                xml.skipCurrentElement();
                continue;
            }
            // Each "item" child adds its name and url attributes; QMap::insert lets a later item
            // with the same name replace an earlier one. skipCurrentElement then moves past the
            // child's end tag, so the next read reaches its sibling.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("item")) {
                    const QXmlStreamAttributes attributes = xml.attributes();
                    m_pictures.insert(attributes.value(QLatin1String("name")).toString(), attributes.value(QLatin1String("url")).toString());
                }
                xml.skipCurrentElement();
            }
        }
    }
    // A malformed file keeps every item read before the error; the error is only logged.
    if (xml.hasError()) {
        qCDebug(KZEMVIK_CHAT) << " XML Error [" << path << "]" << xml.errorString();
    }
}

// Replacement order: "%20" becomes a blank, "%0D" is dropped and "%0A" becomes "<br>". For
// example, "a%0D%0Ab" becomes "a<br>b".
QString EmoticonTable::decodeEscapes(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("%20"), QStringLiteral(" "));
    out.remove(QStringLiteral("%0D"));
    out.replace(QStringLiteral("%0A"), QStringLiteral("<br>"));
    return out;
}

QString EmoticonTable::convert(const QString &text) const
{
    // A slash that closes one code cannot open the next: the scan resumes after each match.
    static const QRegularExpression code(QStringLiteral("/[^/\\r\\n]*/"));
    // copied marks how much of text is already in out; from is where the next search starts. For
    // "x /a/ /zz/ y" with only "a" known: "x " and the picture go out, copied becomes 5, "/zz/" is
    // passed over, and " /zz/ y" is decoded at the end.
    QString out;
    int copied = 0;
    int from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch match = code.match(text, from);
        if (!match.hasMatch()) {
            break;
        }
        // Strips the two slashes: "/a/" has length 3, so mid(1, 1) gives "a". The code "//" gives
        // an empty name.
        const QString name = match.captured().mid(1, match.capturedLength() - 2);
        const auto it = m_pictures.constFind(name);
        if (it != m_pictures.constEnd()) {
            // The picture path is ours; the display escapes apply only to the text around it.
            out += decodeEscapes(text.mid(copied, match.capturedStart() - copied));
            // In an attribute: a quote in the definition file must not end it.
            out += QStringLiteral("<IMG src=\"") + QString(m_directory + it.value()).toHtmlEscaped() + QStringLiteral("\" width=16 height=16 /> ");
            // copied moves only past a known code. An unknown code stays in the text and is copied
            // with the next stretch of plain text.
            copied = match.capturedEnd();
        }
        // Every match is at least two characters long, so from always advances and the loop ends.
        from = match.capturedEnd();
    }
    // Decodes what follows the last picture, or the whole text when no code was known.
    out += decodeEscapes(text.mid(copied));
    return out;
}

// The static list is built once, on the first call, and the same reference is returned afterwards;
// the codes of each page are in button order.
const QVector<EmoticonPage> &EmoticonTable::pickerPages()
{
    // clang-format off
    static const QVector<EmoticonPage> pages{
        {QStringLiteral("감정"),
         {QStringLiteral("/윙크/"), QStringLiteral("/취함/"), QStringLiteral("/안녕/"), QStringLiteral("/으으/"), QStringLiteral("/허걱/"),
          QStringLiteral("/기도/"), QStringLiteral("/에헴/"), QStringLiteral("/만족/"), QStringLiteral("/잠/"),   QStringLiteral("/슬픔/"),
          QStringLiteral("/한숨/"), QStringLiteral("/쉿/"),   QStringLiteral("/똥침/"), QStringLiteral("/추워/"), QStringLiteral("/냉랭/"),
          QStringLiteral("/우우/"), QStringLiteral("/짱/"),   QStringLiteral("/버럭/"), QStringLiteral("/우씨/"), QStringLiteral("/땀찍/"),
          QStringLiteral("/똘똘/"), QStringLiteral("/웩/"),   QStringLiteral("/파안/"), QStringLiteral("/열/"),   QStringLiteral("/폐인/"),
          QStringLiteral("/박수/"), QStringLiteral("/메롱/"), QStringLiteral("/딴청/"), QStringLiteral("/험악/"), QStringLiteral("/통곡/"),
          QStringLiteral("/흐흐/"), QStringLiteral("/부끄/"), QStringLiteral("/쳇/"),   QStringLiteral("/방긋/"), QStringLiteral("/당황/"),
          QStringLiteral("/실망/"), QStringLiteral("/음흉/"), QStringLiteral("/놀람/"), QStringLiteral("/찌릿/"), QStringLiteral("/퉤/"),
          QStringLiteral("/더워/"), QStringLiteral("/거부/")}},
        {QStringLiteral("음식"),
         {QStringLiteral("/김밥/"),
          QStringLiteral("/버거/"),
          QStringLiteral("/밥/"),
          QStringLiteral("/소주/"),
          QStringLiteral("/케익/"),
          QStringLiteral("/당근/"),
          QStringLiteral("/식빵/"),
          QStringLiteral("/커피/"),
          QStringLiteral("/라면/"),
          QStringLiteral("/도넛/"),
          QStringLiteral("/빵/"),
          QStringLiteral("/크림/"),
          QStringLiteral("/피자/"),
          QStringLiteral("/사과/"),
          QStringLiteral("/사탕/"),
          QStringLiteral("/맥주/")}},
        {QStringLiteral("사물"),
         {QStringLiteral("/폭탄/"), QStringLiteral("/티비/"), QStringLiteral("/사진/"), QStringLiteral("/차/"),   QStringLiteral("/촛불/"),
          QStringLiteral("/담배/"), QStringLiteral("/편지/"), QStringLiteral("/약/"),   QStringLiteral("/선물/"), QStringLiteral("/폰/"),
          QStringLiteral("/총/"),   QStringLiteral("/레카/"), QStringLiteral("/태극/"), QStringLiteral("/전철/"), QStringLiteral("/컴/"),
          QStringLiteral("/버스/"), QStringLiteral("/택시/"), QStringLiteral("/돌/"),   QStringLiteral("/옐카/"), QStringLiteral("/벽돌/"),
          QStringLiteral("/반지/"), QStringLiteral("/꽃/"),   QStringLiteral("/전화/"), QStringLiteral("/시계/"), QStringLiteral("/오락/")}},
        {QStringLiteral("기타"),
         {QStringLiteral("/농구/"),     QStringLiteral("/축구/"),   QStringLiteral("/번개/"), QStringLiteral("/카네이션/"), QStringLiteral("/시들/"),
          QStringLiteral("/야구/"),     QStringLiteral("/붉은티/"), QStringLiteral("/새/"),   QStringLiteral("/독도/"),     QStringLiteral("/무지개/"),
          QStringLiteral("/장미/"),     QStringLiteral("/바퀴/"),   QStringLiteral("/노래/"), QStringLiteral("/우산/"),     QStringLiteral("/사랑/"),
          QStringLiteral("/야옹/"),     QStringLiteral("/나비/"),   QStringLiteral("/휴지/"), QStringLiteral("/눈/"),       QStringLiteral("/영화/"),
          QStringLiteral("/태극이웃/"), QStringLiteral("/돈/"),     QStringLiteral("/별/"),   QStringLiteral("/여포/"),     QStringLiteral("/아령/"),
          QStringLiteral("/온/"),       QStringLiteral("/여/"),     QStringLiteral("/버그/"), QStringLiteral("/19/"),       QStringLiteral("/뽀/"),
          QStringLiteral("/돼지/"),     QStringLiteral("/응가/"),   QStringLiteral("/원숭/"), QStringLiteral("/스키/"),     QStringLiteral("/붕어/"),
          QStringLiteral("/달/"),       QStringLiteral("/반짝/"),   QStringLiteral("/거북/"), QStringLiteral("/남포/"),     QStringLiteral("/폭죽/"),
          QStringLiteral("/천사/"),     QStringLiteral("/해/"),     QStringLiteral("/남/"),   QStringLiteral("/실연/"),     QStringLiteral("/개/"),
          QStringLiteral("/악마/"),     QStringLiteral("/테디/"),   QStringLiteral("/변기/")}},
        {QStringLiteral("시즌"),
         {QStringLiteral("/복주머니/"),
          QStringLiteral("/까치/"),
          QStringLiteral("/복/"),
          QStringLiteral("/산타/"),
          QStringLiteral("/아기돼지/"),
          QStringLiteral("/눈사람/"),
          QStringLiteral("/황금돼지/"),
          QStringLiteral("/보름달/"),
          QStringLiteral("/성탄리스/"),
          QStringLiteral("/루돌푸/"),
          QStringLiteral("/성탄종/"),
          QStringLiteral("/트리/"),
          QStringLiteral("/빨간양말/")}},
    };
    // clang-format on
    return pages;
}
