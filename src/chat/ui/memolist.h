// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class MemoView;

//! The open memo writing windows. The windows own themselves (they go when closed); the list
//! only knows them.
class MemoList : public QObject
{
    Q_OBJECT
public:
    explicit MemoList(QObject *parent = nullptr);
    ~MemoList() override;

    //! A new writing window without parent, listed.
    MemoView *newMemoView();
    void append(MemoView *view);
    //! The windows still open, oldest first.
    QList<MemoView *> views() const;
    //! Closes every window (sign-out, quit).
    void closeAll();

private:
    QList<QPointer<MemoView>> m_views;
};
