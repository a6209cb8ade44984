// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memorouter.h"

#include "addbuddyselector.h"
#include "buddylist.h"
#include "chat_debug.h"
#include "emoticontable.h"
#include "grouplist.h"
#include "memolist.h"
#include "memoview.h"
#include "messageboxes.h"
#include "settings.h"

namespace
{
//! Peer text for rich text: escaped, and "%" kept from reading as an escape.
QString escaped(const QString &text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('%'), QLatin1String("&#37;"));
    return html;
}
}

MemoRouter::MemoRouter(MemoManager *memos, QObject *parent)
    : QObject(parent)
    , m_pMemos(memos)
    , m_pList(new MemoList(this))
    , m_pEmoticons(std::make_unique<EmoticonTable>())
{
    connect(memos, &MemoManager::showMemo, this, &MemoRouter::showMemo);
    connect(memos, &MemoManager::announceMemo, this, &MemoRouter::announce);
    connect(memos, &MemoManager::reminder, this, &MemoRouter::remind);
    connect(memos, &MemoManager::memoSent, this, &MemoRouter::sent);
    connect(memos, &MemoManager::memoFailed, this, &MemoRouter::failed);
    connect(memos, &MemoManager::unreadCountChanged, this, &MemoRouter::unreadCountChanged);
}

MemoRouter::~MemoRouter()
{
    delete m_pReader.data();
}

void MemoRouter::setContacts(BuddyList *buddies, GroupList *groups)
{
    m_pBuddies = buddies;
    m_pGroups = groups;
}

MemoManager *MemoRouter::memos() const
{
    return m_pMemos;
}

MemoList *MemoRouter::memoList() const
{
    return m_pList;
}

MemoPopupView *MemoRouter::readingWindow() const
{
    return m_pReader;
}

QString MemoRouter::noticeText(const MemoNotice &notice) const
{
    const QString who = notice.name.isEmpty() ? escaped(notice.senderId)
                                              : escaped(notice.name) + QLatin1Char('(') + m_pEmoticons->convert(escaped(notice.nick)) + QLatin1Char(')');
    return who + QStringLiteral(" 님으로부터 쪽지가 도착했습니다.");
}

QString MemoRouter::countText(int unread)
{
    return QStringLiteral("새로운 쪽지가 %1개 도착했습니다.").arg(unread);
}

MemoView *MemoRouter::viewMemo(const QString &ids)
{
    MemoView *view = m_pList->newMemoView();
    view->slotAddBuddies(m_pMemos->addressText(ids));
    connect(view, &MemoView::sendMemo, this, &MemoRouter::send);
    connect(view, &MemoView::addBuddyList, this, &MemoRouter::fillPicker);
    connect(view, &MemoView::replyOptionsRequested, this, &MemoRouter::replyOptionsRequested);
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}

void MemoRouter::replyMemo(MemoPopupView::SendType type, const QString &ids, const QString &quoted)
{
    const MemoDraft draft = m_pMemos->draft(MemoManager::ReplyType(type), ids, quoted);
    MemoView *view = viewMemo(draft.recipients);
    view->setBody(draft.body);
}

void MemoRouter::fillPicker(AddBuddySelector *selector)
{
    selector->setGroups(m_pGroups);
    selector->setBuddies(m_pBuddies);
}

void MemoRouter::send(MemoView *view)
{
    QString error;
    const int tid = m_pMemos->send(view->recipients(), view->body(), &error);
    if (tid < 0) {
        view->showError(error);
        return;
    }
    view->setSending(true);
    m_sending.insert(tid, view);
}

void MemoRouter::sent(int tid)
{
    if (MemoView *view = m_sending.take(tid)) {
        view->close();
    }
}

void MemoRouter::failed(int tid, const QString &message, const QString &unsent)
{
    MemoView *view = m_sending.take(tid);
    if (!view) {
        // The window was closed while the memo was on its way: the user is told all the same.
        MessageBoxes::instance()->error(nullptr, message, QStringLiteral("쪽지 보내기"));
        return;
    }
    view->setSending(false);
    if (!unsent.isEmpty()) {
        view->slotAddBuddies(m_pMemos->addressText(unsent));
    }
    view->showError(message);
    view->show();
    view->raise();
}

MemoPopupView *MemoRouter::reader()
{
    if (!m_pReader) {
        m_pReader = new MemoPopupView;
        m_pReader->setObjectName(QStringLiteral("MemoPopupView"));
        connect(m_pReader, &MemoPopupView::replyMemo, this, &MemoRouter::replyMemo);
        connect(m_pReader, &MemoPopupView::deleteMemo, this, &MemoRouter::deleteMemo);
    }
    return m_pReader;
}

void MemoRouter::showMemo(const MemoDisplay &memo)
{
    playSound();
    MemoPopupView *window = reader();
    window->setMemo(memo);
    window->show();
    window->raise();
}

void MemoRouter::announce(const MemoNotice &notice)
{
    playSound();
    Q_EMIT memoPopupRequested(notice.uuid, noticeText(notice));
}

void MemoRouter::remind(int unread)
{
    playSound();
    Q_EMIT memoCountPopupRequested(countText(unread));
}

void MemoRouter::playSound()
{
    if (Settings::useSound() && Settings::soundEnabled(Settings::ReceiveMemo)) {
        Q_EMIT memoSoundRequested();
    }
}

void MemoRouter::showStored(const QString &uuid)
{
    MemoDisplay memo;
    if (!m_pMemos->openStored(uuid, &memo)) {
        return;
    }
    MemoPopupView *window = reader();
    window->setMemo(memo);
    window->show();
    window->raise();
    window->activateWindow();
}

void MemoRouter::runStoredCommand(bool inbox, const QString &action, const QString &uuid)
{
    if (inbox && action == QLatin1String("VIEW")) {
        showStored(uuid);
        return;
    }
    MemoDisplay memo;
    if (!(inbox ? m_pMemos->readReceived(uuid, &memo) : m_pMemos->readSent(uuid, &memo))) {
        return;
    }
    if (action == QLatin1String("REPLY")) {
        replyMemo(MemoPopupView::Reply, memo.senderText, memo.body);
    } else if (action == QLatin1String("REPLYALL")) {
        replyMemo(MemoPopupView::ReplyAll, memo.senderText + QLatin1Char(';') + memo.recipientsText, memo.body);
    } else if (action == QLatin1String("FORWARD")) {
        replyMemo(MemoPopupView::Forward, QString(), memo.body);
    } else {
        qCDebug(KZEMVIK_CHAT) << "memo command not known:" << action;
    }
}

void MemoRouter::deleteMemo(const QString &uuid)
{
    if (!m_pMemos->deleteMemo(uuid) && uuid.isEmpty()) {
        MessageBoxes::instance()->information(nullptr, QStringLiteral("메모의 Key 값이 없어서 삭제를 못합니다. 개발자에게 문의 바랍니다."),
                                              QStringLiteral("알림"));
    }
}
