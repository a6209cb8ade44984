// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class EmoticonTable;

//! The reader pane's rich text for one memo or one stored conversation: the conversation laid out
//! as the chat window shows it, emoticon codes as pictures, the search matches highlighted. Every
//! stored text is escaped before any markup is added.
class MessageRenderer
{
public:
    //! Uses the installed emoticons.
    MessageRenderer();
    explicit MessageRenderer(const QString &emoticonDirectory);
    ~MessageRenderer();

    //! names turns a ";"-separated ID list into the text shown for it.
    QString html(const MessageSummary &summary, const QString &body, const std::function<QString(const QString &)> &names, const QString &query) const;

    //! Text with the matches of query wrapped in a highlight; each piece is escaped, and stored
    //! entities (the conversation text keeps received text escaped) are shown as their characters.
    QString highlighted(const QString &text, const QString &query, bool storedEntities) const;

private:
    void mapPictures();
    QString conversation(const QString &body, const QString &query) const;
    QString withEmoticonCodes(const QString &header) const;

    std::unique_ptr<EmoticonTable> m_pEmoticons;
    QHash<QString, QString> m_codeOfPicture;
};
