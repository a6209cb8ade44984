// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "messagerenderer.h"
#include "chattext.h"
#include "emoticontable.h"
#include "messagelistmodel.h"
#include "searchindex.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace
{
// Opening tag of a highlight. Each use is closed with "</span>" in highlighted.
const QString s_mark = QStringLiteral("<span style=\"background-color:#ffe04b; color:#000000;\">");

QString headerBlock(const QList<QPair<QString, QString>> &lines)
{
    // The labels are constants. The values are put in as given, so callers pass them already
    // escaped, as html() does.
    QString out = QStringLiteral("<table cellspacing=\"2\" cellpadding=\"0\">");
    for (const auto &line : lines) {
        out += QStringLiteral("<tr><td style=\"color:#555555; padding-right:8px;\"><b>") + line.first + QStringLiteral("</b></td><td>") + line.second
            + QStringLiteral("</td></tr>");
    }
    return out + QStringLiteral("</table><hr>");
}
}

MessageRenderer::MessageRenderer()
    : m_pEmoticons(std::make_unique<EmoticonTable>())
{
    // mapPictures reads m_pEmoticons, so it runs only after the table has been made.
    mapPictures();
}

MessageRenderer::MessageRenderer(const QString &emoticonDirectory)
    : m_pEmoticons(std::make_unique<EmoticonTable>(emoticonDirectory))
{
    mapPictures();
}

void MessageRenderer::mapPictures()
{
    for (const EmoticonPage &page : EmoticonTable::pickerPages()) {
        for (const QString &code : page.codes) {
            // The first and last characters of each picker code are cut off before the lookup. The
            // map is keyed by the picture's file name alone, so an IMG src with any directory
            // still resolves. When two codes share a picture, the later one replaces the earlier.
            const QString picture = m_pEmoticons->picture(code.mid(1, code.size() - 2));
            if (!picture.isEmpty()) {
                m_codeOfPicture.insert(QFileInfo(picture).fileName(), code);
            }
        }
    }
}

MessageRenderer::~MessageRenderer() = default;

QString MessageRenderer::highlighted(const QString &text, const QString &query, bool storedEntities) const
{
    // Each stretch of text between matches is escaped. With storedEntities, one level of escaping
    // is undone for "&lt;", "&gt;" and "&amp;". "&amp;" is undone last, so a stored "&amp;lt;"
    // ends as "&amp;lt;" in the markup and shows as the text "&lt;" rather than "<".
    auto piece = [this, storedEntities](const QString &raw) {
        QString escaped = ChatText::escapeHtml(raw);
        if (storedEntities) {
            escaped.replace(QStringLiteral("&amp;lt;"), QStringLiteral("&lt;"));
            escaped.replace(QStringLiteral("&amp;gt;"), QStringLiteral("&gt;"));
            escaped.replace(QStringLiteral("&amp;amp;"), QStringLiteral("&amp;"));
        }
        // Emoticons are converted after escaping and before newlines become "<br>".
        escaped = m_pEmoticons->convert(escaped);
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        return escaped;
    };
    QString out;
    int at = 0;
    // The ranges are (start, length) pairs in increasing order that do not overlap. The text
    // between them goes through piece.
    const QVector<QPair<int, int>> ranges = SearchIndex::matchRanges(text, query);
    for (const auto &range : ranges) {
        out += piece(text.mid(at, range.first - at));
        out +=
            s_mark + ChatText::escapeHtml(text.mid(range.first, range.second)).replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</span>");
        at = range.first + range.second;
    }
    // The tail after the last match. With no matches, the whole text is a single piece.
    return out + piece(text.mid(at));
}

QString MessageRenderer::withEmoticonCodes(const QString &header) const
{
    // Names in a stored header went through the emoticon conversion already: their pictures
    // become codes again, so they are drawn from our own table and nothing else is trusted.
    static const QRegularExpression image(QStringLiteral("<IMG src=\"?([^\" >]*)\"? width=16 height=16 /> ?"));
    QString out = header;
    QRegularExpressionMatch match;
    int from = 0;
    while ((match = image.match(out, from)).hasMatch()) {
        // A picture file name that is not in the map gives an empty code, so the image tag is
        // removed entirely.
        const QString code = m_codeOfPicture.value(QFileInfo(match.captured(1)).fileName());
        out.replace(match.capturedStart(), match.capturedLength(), code);
        // The scan resumes after the inserted code, so the replacement itself is never scanned
        // again.
        from = match.capturedStart() + code.size();
    }
    return out;
}

QString MessageRenderer::conversation(const QString &body, const QString &query) const
{
    // Matches a "name ( id ) suffix :" header line, where the suffix is one of three fixed
    // alternatives. Captures: 1 is the name, 2 is the ID, 3 is the suffix.
    static const QRegularExpression buddyHeader(QStringLiteral("^(.*) \\( (.*) \\) (님의 말|님의 부재중 메시지|님의 부재중 미시지) :$"));
    // The bare-ID header form, tried only when the full form does not match.
    static const QRegularExpression idHeader(QStringLiteral("^(\\S+) 님의 말 :$"));
    QString out;
    QString message;
    // The text lines since the last header form one indented paragraph. An empty run produces no
    // paragraph at all.
    auto flush = [&] {
        if (!message.isEmpty()) {
            out += QStringLiteral("<p style=\"margin-left:15px; margin-top:0px;\">") + message + QStringLiteral("</p>");
            message.clear();
        }
    };
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch buddy = buddyHeader.match(line);
        const QRegularExpressionMatch id = buddy.hasMatch() ? QRegularExpressionMatch() : idHeader.match(line);
        if (buddy.hasMatch()) {
            flush();
            out += QStringLiteral("<p style=\"margin-left:3px; margin-bottom:0px; color:#1f4e8c;\">")
                + highlighted(withEmoticonCodes(buddy.captured(1)), query, true) + QLatin1Char('(')
                + highlighted(withEmoticonCodes(buddy.captured(2)), query, true) + QLatin1Char(')') + buddy.captured(3) + QStringLiteral(" :</p>");
        } else if (id.hasMatch()) {
            flush();
            out += QStringLiteral("<p style=\"margin-left:3px; margin-bottom:0px; color:#1f4e8c;\">") + highlighted(id.captured(1), query, true)
                + QStringLiteral(" 님의 말 :</p>");
        } else if (!line.isEmpty()) {
            message += (message.isEmpty() ? QString() : QStringLiteral("<br>")) + highlighted(line, query, true);
        }
    }
    flush();
    return out;
}

QString
MessageRenderer::html(const MessageSummary &summary, const QString &body, const std::function<QString(const QString &)> &names, const QString &query) const
{
    const QString date = ChatText::escapeHtml(MessageListModel::displayDate(summary.date));
    if (summary.key.source == MessageSource::Chat) {
        // For a conversation, the header shows only the participants and the date, and the body is
        // laid out line by line. A memo body is highlighted without undoing stored entities.
        return headerBlock({{QStringLiteral("대화 상대"), ChatText::escapeHtml(names(summary.recipients))}, {QStringLiteral("날짜"), date}})
            + conversation(body, query);
    }
    return headerBlock({{QStringLiteral("보낸 사람"), ChatText::escapeHtml(names(summary.sender))},
                        {QStringLiteral("받는 사람"), ChatText::escapeHtml(names(summary.recipients))},
                        {QStringLiteral("날짜"), date}})
        + QStringLiteral("<p>") + highlighted(body, query, false) + QStringLiteral("</p>");
}
