// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memolist.h"
#include "memoview.h"

// Tracks memo windows through guarded pointers, so windows that delete themselves become null
// entries. append prunes those before adding, and views returns only the live windows in the order
// they were added. closeAll closes each live window, and the destructor deletes any still alive,
// since the windows have no parent.
MemoList::MemoList(QObject *parent)
    : QObject(parent)
{
}

MemoList::~MemoList()
{
    // Windows without parent would outlive the session that wrote them.
    for (const QPointer<MemoView> &view : std::as_const(m_views)) {
        // Deleting a null pointer does nothing, so windows already gone are skipped.
        delete view.data();
    }
}

MemoView *MemoList::newMemoView()
{
    auto *view = new MemoView;
    view->setObjectName(QStringLiteral("MemoView"));
    append(view);
    return view;
}

void MemoList::append(MemoView *view)
{
    m_views.removeAll(QPointer<MemoView>());
    m_views.append(view);
}

QList<MemoView *> MemoList::views() const
{
    QList<MemoView *> open;
    for (const QPointer<MemoView> &view : m_views) {
        if (view) {
            open.append(view);
        }
    }
    return open;
}

void MemoList::closeAll()
{
    const QList<MemoView *> open = views();
    for (MemoView *view : open) {
        view->close();
    }
}
