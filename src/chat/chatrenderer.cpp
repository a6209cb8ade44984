// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "chatrenderer.h"
#include "chat_debug.h"
#include "emoticontable.h"
#include "pics.h"

namespace
{
// Adds a trailing slash only when one is missing, so picture() can append a file name directly:
// "pics" becomes "pics/" and "pics/" is left alone. An empty directory stays empty.
QString withSlash(const QString &dir)
{
    return dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Each of the letters B, I, U and S anywhere in the style opens its tag in this fixed order,
// whatever order the letters come in, so "UB" gives "<b><u>".
QString openTags(const QString &style)
{
    QString out;
    if (style.contains(QLatin1Char('B'))) {
        out += QStringLiteral("<b>");
    }
    if (style.contains(QLatin1Char('I'))) {
        out += QStringLiteral("<i>");
    }
    if (style.contains(QLatin1Char('U'))) {
        out += QStringLiteral("<u>");
    }
    if (style.contains(QLatin1Char('S'))) {
        out += QStringLiteral("<s>");
    }
    return out;
}

// Closes the tags in exactly the reverse order of openTags so they nest properly: "UB" gives
// "</u></b>".
QString closeTags(const QString &style)
{
    QString out;
    if (style.contains(QLatin1Char('S'))) {
        out += QStringLiteral("</s>");
    }
    if (style.contains(QLatin1Char('U'))) {
        out += QStringLiteral("</u>");
    }
    if (style.contains(QLatin1Char('I'))) {
        out += QStringLiteral("</i>");
    }
    if (style.contains(QLatin1Char('B'))) {
        out += QStringLiteral("</b>");
    }
    return out;
}

// Opens the indented paragraph and the font element that hold a message body. The colour attribute
// is left out when no colour is given, and every caller closes both with "</font></p>".
QString fontOpen(const QString &face, const QString &colour)
{
    QString out = QStringLiteral("<p style=\"margin-left:15px\"><font face=\"") + face + QStringLiteral("\" size=\"3\"");
    if (!colour.isEmpty()) {
        out += QStringLiteral(" color=\"") + colour + QLatin1Char('"');
    }
    return out + QLatin1Char('>');
}
}

// The directory is kept exactly as Pics::directory() returns it; withSlash is not applied here.
ChatRenderer::ChatRenderer()
    : m_picsDirectory(Pics::directory())
{
}

// Because m_installedEmoticons is false, emoticons() builds its table from emoticonDirectory
// instead of the default set.
ChatRenderer::ChatRenderer(const QString &picsDirectory, const QString &emoticonDirectory)
    : m_picsDirectory(withSlash(picsDirectory))
    , m_emoticonDirectory(emoticonDirectory)
    , m_installedEmoticons(false)
{
}

ChatRenderer::~ChatRenderer() = default;

void ChatRenderer::setEmoticonsEnabled(bool enabled)
{
    m_emoticonsEnabled = enabled;
}

// Builds the table on first use and keeps it for later calls. It is const yet assigns
// m_pEmoticons, so that member has to be mutable.
EmoticonTable &ChatRenderer::emoticons() const
{
    if (!m_pEmoticons) {
        m_pEmoticons = m_installedEmoticons ? std::make_unique<EmoticonTable>() : std::make_unique<EmoticonTable>(m_emoticonDirectory);
    }
    return *m_pEmoticons;
}

// The text is always HTML-escaped first. Then either emoticon codes become images, or, with
// emoticons off, only the escape sequences are decoded.
QString ChatRenderer::convert(const QString &text) const
{
    const QString escaped = ChatText::escapeHtml(text);
    return m_emoticonsEnabled ? emoticons().convert(escaped) : EmoticonTable::decodeEscapes(escaped);
}

// Name and nick pass through convert, so they are escaped and may show emoticons. The says text is
// appended unescaped and must already be valid HTML.
QString ChatRenderer::header(const ChatPeer &peer, const QString &says) const
{
    return QStringLiteral("<p style=\"margin-left:3px\">") + convert(peer.name) + QLatin1Char('(') + convert(peer.nick) + QLatin1Char(')') + says
        + QStringLiteral("</p>");
}

// The HTML body is the wire form of the text run through convert, while the plain copy keeps the
// text as typed; only the name and nick are converted there.
ChatRenderer::Message ChatRenderer::ownMessage(const QString &ownName, const QString &ownNick, const ChatStyle &style, const QString &text) const
{
    const QString styleElement = ChatText::styleElement(style);
    Message out;
    out.html = header({QString(), ownName, ownNick, true}, QStringLiteral("님의 말 :"));
    out.html += fontOpen(ChatText::safeFace(style.family), ChatText::htmlColour(style.color)) + openTags(styleElement);
    out.html += convert(ChatText::wireText(text));
    out.html += closeTags(styleElement) + QStringLiteral("</font></p>");
    qCDebug(KZEMVIK_CHAT) << "CHAT MSG : [" << out.html << "]";
    out.plain = convert(ownName) + QStringLiteral(" ( ") + convert(ownNick) + QStringLiteral(" ) 님의 말 :\n") + text + QLatin1Char('\n');
    return out;
}

// There are three headers. Away messages use the away wording, senders off the buddy list are
// shown only by their escaped login ID, and everyone else by name and nick. Face, colour and style
// come from the decoded wire body.
ChatRenderer::Message ChatRenderer::incomingMessage(const ChatPeer &sender, const QString &body, bool away) const
{
    const ChatBody parts = ChatText::decodeBody(body);
    Message out;
    QString plainHead;
    if (away) {
        out.html = header(sender, QStringLiteral("님의 부재중 메시지 :"));
        plainHead = convert(sender.name) + QStringLiteral(" ( ") + convert(sender.nick) + QStringLiteral(" ) 님의 부재중 메시지 :\n");
    } else if (!sender.onBuddyList) {
        const QString id = ChatText::escapeHtml(sender.loginId);
        out.html = QStringLiteral("<p style=\"margin-left:3px\">") + id + QStringLiteral(" 님의 말 :</p>");
        plainHead = id + QStringLiteral(" 님의 말 :\n");
    } else {
        out.html = header(sender, QStringLiteral("님의 말 :"));
        plainHead = convert(sender.name) + QStringLiteral(" ( ") + convert(sender.nick) + QStringLiteral(" ) 님의 말 :\n");
    }
    out.html += fontOpen(ChatText::safeFace(parts.face), ChatText::htmlColour(parts.colour)) + openTags(parts.style);
    QString text = parts.text;
    if (!away) {
        qCDebug(KZEMVIK_CHAT) << "X : [" << text << "]";
        // Only non-away bodies are checked for a flashcon; when one is found, the notice text
        // replaces it before escaping.
        if (ChatText::isFlashcon(text)) {
            text = ChatText::flashconNotice();
        }
    }
    const QString escaped = ChatText::escapeHtml(text);
    out.html += m_emoticonsEnabled ? emoticons().convert(escaped) : EmoticonTable::decodeEscapes(escaped);
    out.html += closeTags(parts.style) + QStringLiteral("</font></p>");
    // The plain copy takes the escaped text, not the emoticon-converted HTML.
    out.plain = plainHead + escaped + QLatin1Char('\n');
    return out;
}

QString ChatRenderer::picture(const QString &file) const
{
    // The whole path is escaped because it sits inside a single-quoted attribute.
    return QStringLiteral("<img src='") + ChatText::escapeHtml(m_picsDirectory + file) + QStringLiteral("'/>");
}

QString ChatRenderer::joinNotice(const QString &name, const QString &nick) const
{
    return QStringLiteral("<p style=\"margin-left:15px\"><font color=\"#008000\">") + picture(QStringLiteral("main_list_state_online.png")) + convert(name)
        + QLatin1Char('(') + convert(nick) + QLatin1Char(')') + QStringLiteral(" 님이 대화에 참여했습니다.</font></p>");
}

QString ChatRenderer::quitNotice(const ChatPeer &peer) const
{
    return QStringLiteral("<p style=\"margin-left:15px\"><font color=\"#FF0000\">") + picture(QStringLiteral("main_list_state_online.png"))
        + ChatText::escapeHtml(peer.name) + QLatin1Char('(') + convert(peer.nick) + QLatin1Char(')') + QStringLiteral(" 님이 대화방을 나갔습니다.</font></p>");
}

QString ChatRenderer::fileNotice(const ChatPeer &peer, const QString &what) const
{
    return picture(QStringLiteral("chat_fileroom_private_btn.png")) + ChatText::escapeHtml(peer.name) + QLatin1Char('(') + convert(peer.nick) + QLatin1Char(')')
        + what;
}

QString ChatRenderer::fileOfferedNotice(const ChatPeer &peer) const
{
    return fileNotice(peer, QStringLiteral(" 님이 파일을 전송합니다."));
}

QString ChatRenderer::ownFileOfferNotice(const ChatPeer &peer) const
{
    return fileNotice(peer, QStringLiteral(" 님에게 파일을 전송합니다."));
}

QString ChatRenderer::offerCancelledNotice(const ChatPeer &peer) const
{
    return fileNotice(peer, QStringLiteral(" 님이 파일을 전송을 취소했습니다."));
}

QString ChatRenderer::transferCancelledNotice() const
{
    return picture(QStringLiteral("chat_fileroom_private_btn.png")) + QStringLiteral("파일을 전송을 취소했습니다.");
}

QString ChatRenderer::transferFinishedNotice(const QString &filePath, qint64 size) const
{
    // Only the part after the last '/' is shown, so "/a/b.txt" gives "b.txt". With no slash,
    // lastIndexOf gives -1 and mid(0) keeps the whole path.
    const QString name = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1);
    return picture(QStringLiteral("chat_fileroom_private_btn.png")) + ChatText::escapeHtml(name) + QLatin1Char('(') + ChatText::sizeText(size)
        + QLatin1Char(')') + QStringLiteral("전송을 완료했습니다.");
}

// Returns plain text, not HTML, so nothing is escaped. Peers off the buddy list are named by login
// ID, others by name and the shortNick the caller has already fitted.
QString ChatRenderer::typingNotice(const ChatPeer &peer, const QString &shortNick)
{
    if (!peer.onBuddyList) {
        return peer.loginId + QStringLiteral(" 님이 메세지를 입력하고 있습니다.");
    }
    return peer.name + QStringLiteral(" (") + shortNick + QStringLiteral(") 님이 메세지를 입력하고 있습니다.");
}
