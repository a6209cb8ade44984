// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messageboxes.h"

#include <QStringList>

//! Message boxes that only remember what they were asked to show.
class RecordingBoxes : public MessageBoxes
{
public:
    // For this object's lifetime, message boxes requested through MessageBoxes go to it; the
    // destructor sets the instance to null, not back to any earlier one.
    RecordingBoxes()
    {
        MessageBoxes::setInstance(this);
    }
    ~RecordingBoxes() override
    {
        MessageBoxes::setInstance(nullptr);
    }

    void information(QWidget *, const QString &text, const QString &title) override
    {
        texts << text;
        titles << title;
    }
    void error(QWidget *, const QString &text, const QString &title) override
    {
        texts << text;
        titles << title;
    }
    // Returns whatever the test set in answer beforehand; true means yes.
    bool questionYesNo(QWidget *, const QString &text, const QString &title) override
    {
        texts << text;
        titles << title;
        return answer;
    }

    // texts and titles grow together, so equal indices pair a text with its title across all three
    // kinds of box.
    QStringList texts;
    QStringList titles;
    bool answer = true;
};
