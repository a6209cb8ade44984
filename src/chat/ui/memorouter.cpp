// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memorouter.h"

#include "addbuddyselector.h"
#include "buddylist.h"
#include "chat_debug.h"
#include "clicklabel.h"
#include "desktopalerts.h"
#include "emoticontable.h"
#include "featureset.h"
#include "grouplist.h"
#include "memoaddress.h"
#include "memolist.h"
#include "memoview.h"
#include "messageboxes.h"
#include "pics.h"
#include "settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace
{
//! The memo picture beside a popup's text.
QString popupHtml(const QString &richText)
{
    // The picture path is escaped for use inside the src attribute; if Pics::path() returns an
    // empty path, the first cell stays empty and only the text shows.
    const QString picture = Pics::path(QStringLiteral("popup_notice_memo.bmp"));
    return QStringLiteral("<table><tr><td valign=\"middle\">")
        + (picture.isEmpty() ? QString() : QStringLiteral("<img src=\"") + picture.toHtmlEscaped() + QStringLiteral("\">")) + QStringLiteral("</td><td>")
        + richText + QStringLiteral("</td></tr></table>");
}

//! Peer text for rich text: escaped, and "%" kept from reading as an escape.
QString escaped(const QString &text)
{
    // Escaping comes first: if "%" were replaced first, the "&" of "&#37;" would then be escaped
    // to "&amp;#37;". Example: "a&b%" becomes "a&amp;b&#37;".
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('%'), QLatin1String("&#37;"));
    return html;
}
}

// m_pList is parented to the router, and m_pEmoticons is owned through the unique_ptr. The reading
// window and the popups are created later and have no parent.
MemoRouter::MemoRouter(MemoManager *memos, QObject *parent)
    : QObject(parent)
    , m_pMemos(memos)
    , m_pList(new MemoList(this))
    , m_pEmoticons(std::make_unique<EmoticonTable>())
{
    // The manager's events reach the router only through these connections: arrivals, reminders,
    // send results and count changes.
    connect(memos, &MemoManager::showMemo, this, &MemoRouter::showMemo);
    connect(memos, &MemoManager::announceMemo, this, &MemoRouter::announce);
    connect(memos, &MemoManager::reminder, this, &MemoRouter::remind);
    connect(memos, &MemoManager::memoSent, this, &MemoRouter::sent);
    connect(memos, &MemoManager::memoFailed, this, &MemoRouter::failed);
    connect(memos, &MemoManager::unreadCountChanged, this, &MemoRouter::countChanged);
}

MemoRouter::~MemoRouter()
{
    // The reading window and both popups are top-level windows with no parent, so the router
    // deletes them itself. A QPointer whose window is already gone yields nullptr, and deleting
    // nullptr does nothing.
    delete m_pReader.data();
    delete m_pMemoPopup.data();
    delete m_pCountPopup.data();
}

ClickLabel *MemoRouter::popup(Popup kind) const
{
    // A popup that was never made, or was deleted, is nullptr through its QPointer. A popup that
    // exists but is hidden (for example after its timer ran out) also counts as not up.
    ClickLabel *label = kind == Popup::Memo ? m_pMemoPopup : m_pCountPopup;
    return label && label->isVisible() ? label : nullptr;
}

void MemoRouter::countChanged(int count)
{
    // A count popup that is up says the new number; its time runs on.
    if (ClickLabel *label = popup(Popup::Count)) {
        label->setText(popupHtml(countText(count)));
    }
    // The signal is emitted on every change, whether or not a popup is up.
    Q_EMIT unreadCountChanged(count);
}

void MemoRouter::showPopup(Popup kind, const QString &payload, const QString &richText)
{
    // This is a reference to the member itself, so the label created below is stored in
    // m_pMemoPopup or m_pCountPopup. It is reused on later calls.
    QPointer<ClickLabel> &label = kind == Popup::Memo ? m_pMemoPopup : m_pCountPopup;
    if (!label) {
        // With no parent, the label is its own tool-tip window at the screen corner, not a child
        // of any window.
        label = new ClickLabel(nullptr);
        label->setObjectName(kind == Popup::Memo ? QStringLiteral("memoPopup") : QStringLiteral("memoCountPopup"));
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setFixedWidth(260);
        label->setMargin(10);
        label->setCursor(Qt::PointingHandCursor);
        label->setStyleSheet(QStringLiteral("QLabel { background: #f7fbff; border: 1px solid #8fb3e0; color: #1f2937; }"));
        auto *timer = new QTimer(label);
        // The object name lets the timer be found again at the end of each call, after the first
        // one.
        timer->setObjectName(QStringLiteral("timer"));
        timer->setSingleShot(true);
        timer->setInterval(5000);
        // The single-shot timer only hides the label; the label stays alive for the next popup.
        connect(timer, &QTimer::timeout, label, &QWidget::hide);
        connect(label, &ClickLabel::clicked, this, [this, kind] {
            // The pointer and the payload property are read at click time, so a click acts on the
            // payload of the latest showPopup() call. The 2 passed below is ignored by both slots.
            ClickLabel *shown = kind == Popup::Memo ? m_pMemoPopup : m_pCountPopup;
            shown->hide();
            if (kind == Popup::Memo) {
                slotPopupMemoFromUUID(2, shown->property("payload").toString());
            } else {
                slotClickMessageBoxPopup(2, QString());
            }
        });
    }
    // The payload is the memo UUID for a memo popup and empty for a count popup.
    label->setProperty("payload", payload);
    label->setText(popupHtml(richText));
    // adjustSize() sets the height for the wrapped text within the fixed width of 260. The
    // placement below depends on that height.
    label->adjustSize();
    // Bottom right, above the tray: the count popup above the memo popup when both are up.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The fallback rectangle is used only when there is no primary screen.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // Example: if a memo popup of height 80 is up, the count popup goes 88 pixels higher. The memo
    // popup itself is never lifted.
    const int lift = kind == Popup::Count && popup(Popup::Memo) ? m_pMemoPopup->height() + 8 : 0;
    // Example: with area.right() at 1919, x = 1919 − 260 − 8 = 1651.
    label->move(area.right() - label->width() - 8, area.bottom() - label->height() - 8 - lift);
    label->show();
    // QTimer::start() restarts a running timer, so each new popup or new text gets the full five
    // seconds.
    label->findChild<QTimer *>(QStringLiteral("timer"))->start();
}

void MemoRouter::slotClickMessageBoxPopup(int kind, const QString &payload)
{
    Q_UNUSED(kind)
    Q_UNUSED(payload)
    if (FeatureSet::available(FeatureSet::MessageViewer)) {
        Q_EMIT memoBoxRequested();
        return;
    }
    // Without the archive program the oldest unread memo is the place to start reading.
    const QString uuid = m_pMemos->firstUnread();
    // With no unread memo, the click does nothing.
    if (!uuid.isEmpty()) {
        slotPopupMemoFromUUID(2, uuid);
    }
}

void MemoRouter::slotMemoSetupReplyRole()
{
    Q_EMIT replyOptionsRequested();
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
    // Example: countText(3) puts 3 in place of %1.
    return QStringLiteral("새로운 쪽지가 %1개 도착했습니다.").arg(unread);
}

MemoView *MemoRouter::slotViewMemo(const QString &ids)
{
    // The view is returned so that slotReplyMemo() can fill its text after the recipients are set.
    MemoView *view = m_pList->newMemoView();
    view->slotAddBuddies(m_pMemos->memoAddressText(ids));
    connect(view, &MemoView::sendMemo, this, &MemoRouter::slotSendMemo);
    connect(view, &MemoView::addBuddyList, this, &MemoRouter::fillPicker);
    connect(view, &MemoView::replyOptionsRequested, this, &MemoRouter::slotMemoSetupReplyRole);
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}

void MemoRouter::slotReplyMemo(MemoPopupView::SendType type, const QString &ids, const QString &quoted)
{
    // SendType is converted to MemoManager::ReplyType by integer value (Reply 0, ReplyAll 1,
    // Forward 2), so the two enums must keep matching values.
    const MemoDraft draft = m_pMemos->draft(MemoManager::ReplyType(type), ids, quoted);
    MemoView *view = slotViewMemo(draft.recipients);
    view->setBody(draft.body);
}

void MemoRouter::fillPicker(AddBuddySelector *selector)
{
    selector->setGroups(m_pGroups);
    selector->setBuddies(m_pBuddies);
}

void MemoRouter::slotSendMemo(MemoView *view)
{
    QString error;
    // A negative transaction ID means the manager refused to send; the reason is in error.
    // Otherwise the answer comes later through sent() or failed(), keyed by this ID.
    const int tid = m_pMemos->sendMemoText(view->recipients(), view->body(), &error);
    if (tid < 0) {
        view->showError(error);
        return;
    }
    view->setSending(true);
    // m_sending holds QPointers, so a window closed while waiting leaves a null entry here, not a
    // dangling one.
    m_sending.insert(tid, view);
}

void MemoRouter::sent(int tid)
{
    // take() removes the entry whether or not the window still exists. The window deletes itself
    // on close.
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
        // slotAddBuddies() replaces the recipients, so the window keeps only the IDs the memo did
        // not reach, ready to be sent again.
        view->slotAddBuddies(m_pMemos->memoAddressText(unsent));
    }
    view->showError(message);
    // show() brings the window back in case it was hidden while waiting.
    view->show();
    view->raise();
}

MemoPopupView *MemoRouter::reader()
{
    // The window is created on first use, and again if it was deleted.
    if (!m_pReader) {
        m_pReader = new MemoPopupView;
        m_pReader->setObjectName(QStringLiteral("MemoPopupView"));
        connect(m_pReader, &MemoPopupView::replyMemo, this, &MemoRouter::slotReplyMemo);
        connect(m_pReader, &MemoPopupView::deleteMemo, this, &MemoRouter::slotDeleteMemo);
    }
    return m_pReader;
}

void MemoRouter::showMemo(const MemoDisplay &memo)
{
    if (m_pAlerts) {
        // Opened at once: the sound and the notification, no popup.
        m_pAlerts->memoArrived(memo.uuid, MemoAddress::recipients(memo.senderText).value(0), QString(), QString(), false);
    } else {
        playSound();
    }
    MemoPopupView *window = reader();
    window->setMemo(memo);
    window->show();
    window->raise();
}

void MemoRouter::setAlerts(DesktopAlerts *alerts)
{
    m_pAlerts = alerts;
    if (!alerts) {
        return;
    }
    // The alerts' clicks lead to the same slots as the router's own popups.
    connect(alerts, &DesktopAlerts::memoClicked, this, [this](const QString &uuid) {
        slotPopupMemoFromUUID(2, uuid);
    });
    connect(alerts, &DesktopAlerts::memoCountClicked, this, [this] {
        slotClickMessageBoxPopup(2, QString());
    });
    connect(this, &MemoRouter::unreadCountChanged, alerts, &DesktopAlerts::setUnreadMemos);
}

void MemoRouter::announce(const MemoNotice &notice)
{
    // Once alerts are set, the router plays no sound and shows no popup of its own. The same holds
    // in remind().
    if (m_pAlerts) {
        m_pAlerts->memoArrived(notice.uuid, notice.senderId, notice.name, notice.nick, true);
        return;
    }
    playSound();
    showPopup(Popup::Memo, notice.uuid, noticeText(notice));
}

void MemoRouter::remind(int unread)
{
    if (m_pAlerts) {
        m_pAlerts->memosWaiting(unread);
        return;
    }
    playSound();
    showPopup(Popup::Count, QString(), countText(unread));
}

void MemoRouter::playSound()
{
    // Both the general sound switch and the memo sound must be on.
    if (Settings::useSound() && Settings::soundEnabled(Settings::ReceiveMemo)) {
        Q_EMIT memoSoundRequested();
    }
}

void MemoRouter::slotPopupMemoFromUUID(int kind, const QString &uuid)
{
    Q_UNUSED(kind)
    MemoDisplay memo;
    // If the memo cannot be opened from storage, nothing is shown.
    if (!m_pMemos->openStored(uuid, &memo)) {
        return;
    }
    MemoPopupView *window = reader();
    window->setMemo(memo);
    window->show();
    window->raise();
    // Unlike showMemo(), the window also takes focus here, because this path follows a click or a
    // command.
    window->activateWindow();
}

void MemoRouter::runStoredCommand(bool inbox, const QString &action, const QString &uuid)
{
    // "VIEW" is handled only for the inbox. For a sent memo, "VIEW" reads the memo, matches none
    // of the actions below and is only logged.
    if (inbox && action == QLatin1String("VIEW")) {
        slotPopupMemoFromUUID(2, uuid);
        return;
    }
    MemoDisplay memo;
    if (!(inbox ? m_pMemos->readReceived(uuid, &memo) : m_pMemos->readSent(uuid, &memo))) {
        return;
    }
    if (action == QLatin1String("REPLY")) {
        slotReplyMemo(MemoPopupView::Reply, memo.senderText, memo.body);
    } else if (action == QLatin1String("REPLYALL")) {
        // Reply to all addresses the sender and every recipient as one ";"-separated list.
        slotReplyMemo(MemoPopupView::ReplyAll, memo.senderText + QLatin1Char(';') + memo.recipientsText, memo.body);
    } else if (action == QLatin1String("FORWARD")) {
        // A forward starts with no recipients; only the text is carried over.
        slotReplyMemo(MemoPopupView::Forward, QString(), memo.body);
    } else {
        qCDebug(KZEMVIK_CHAT) << "memo command not known:" << action;
    }
}

void MemoRouter::slotDeleteMemo(const QString &uuid)
{
    // The box appears only when the deletion fails and the ID is empty. A failed deletion with a
    // non-empty ID shows nothing.
    if (!m_pMemos->deleteMemo(uuid) && uuid.isEmpty()) {
        MessageBoxes::instance()->information(nullptr,
                                              QStringLiteral("메모의 Key 값이 없어서 삭제를 못합니다. 개발자에게 문의 바랍니다."),
                                              QStringLiteral("알림"));
    }
}
