// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary chat message bodies (font, colour, style and text) decoded and rendered as the
// conversation view shows them, with and without emoticon pictures. Whatever the body says, the
// rendered text carries no markup of the peer's: no tag opens outside what the renderer writes.
#include "chatrenderer.h"
#include "chattext.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static ChatRenderer renderer(QStringLiteral(KZEMVIK_SOURCE_DIR "/data/pics"), QStringLiteral(KZEMVIK_SOURCE_DIR "/data/emoticons/"));
    renderer.setEmoticonsEnabled(data[0] & 1);
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const ChatBody parts = ChatText::decodeBody(body);
    ChatText::htmlColour(parts.colour);
    ChatText::safeFace(parts.face);
    const ChatPeer peer{QStringLiteral("p@z"), QStringLiteral("이름"), QStringLiteral("별명"), bool(data[0] & 2)};
    const ChatRenderer::Message message = renderer.incomingMessage(peer, body, data[0] & 4);
    // The peer's text is escaped: the only tags are the renderer's own.
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*([A-Za-z]+)"));
    static const QStringList own{QStringLiteral("p"),
                                 QStringLiteral("font"),
                                 QStringLiteral("b"),
                                 QStringLiteral("i"),
                                 QStringLiteral("u"),
                                 QStringLiteral("s"),
                                 QStringLiteral("br"),
                                 QStringLiteral("img"),
                                 QStringLiteral("span"),
                                 QStringLiteral("table"),
                                 QStringLiteral("tr"),
                                 QStringLiteral("td"),
                                 QStringLiteral("nobr"),
                                 QStringLiteral("strike"),
                                 QStringLiteral("div")};
    QRegularExpressionMatchIterator it = tag.globalMatch(message.html);
    while (it.hasNext()) {
        if (!own.contains(it.next().captured(1), Qt::CaseInsensitive)) {
            std::abort();
        }
    }
    renderer.convert(ChatText::escapeHtml(parts.text));
    return 0;
}
