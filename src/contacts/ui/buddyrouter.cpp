// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddyrouter.h"

#include "account.h"
#include "addfriendview.h"
#include "allowaddfriend.h"
#include "buddy.h"
#include "buddylistmenus.h"
#include "chatrouter.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "deleteform.h"
#include "featureset.h"
#include "group.h"
#include "grouplist.h"
#include "inputbox.h"
#include "kzemvikinterface.h"
#include "kzemvikmainview.h"
#include "messageboxes.h"
#include "shapebutton.h"
#include "weblinks.h"

#include <KSelectAction>

#include <QAction>
#include <QTextDocument>
#include <QTimer>

namespace
{
// The block warning is shared by the group-blocking question and the notice shown before a single
// buddy is blocked.
const QString s_blockText = QStringLiteral(
    "차단을 하시면 차단된 사람은 나의 온라인 상태 정보를 볼 수 없게 되며, 동시에 내 [미니Kivra]와 [파일방]에도 접근할 수 없게 됩니다.\n"
    "(단, 미니Kivra 설정이 \"전체공개\"인 경우 제외)");
const QString s_blockTitle = QStringLiteral("친구 차단");
const QString s_groupDeleteTitle = QStringLiteral("그룹 삭제");

//! Dialogs stay hidden behind the main window otherwise.
void bringUp(QWidget *dialog)
{
    // Calling show() alone on a dialog that is already open would leave it wherever it was.
    // raise() and activateWindow() bring it to the front and give it focus.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
}

// Parented to the main window, so the router goes when the window does. BuddyOperations is a child
// of the router.
BuddyRouter::BuddyRouter(ClientSession *session, KZemvikInterface *window, KZemvikMainview *view, ChatRouter *chats)
    : QObject(window)
    , m_pSession(session)
    , m_pOps(new BuddyOperations(session, this))
    , m_pWindow(window)
    , m_pView(view)
{
    // Notices from the operations go through information(), so their text passes boxText before it
    // is shown.
    connect(m_pOps, &BuddyOperations::notice, this, [this](const QString &text, const QString &title) {
        information(text, title);
    });
    // Each queued request triggers showNextRequest, which displays it only when no request is on
    // the screen.
    connect(m_pOps, &BuddyOperations::requestQueued, this, &BuddyRouter::showNextRequest);
    connect(m_pOps, &BuddyOperations::requestWithdrawn, this, [this](const QString &cmn) {
        // Only the request now on the screen is closed. reject() emits finished, which runs
        // requestFinished. Because the name is already empty by then, it skips deferRequest and
        // only schedules the next request.
        if (m_pRequest && m_shownRequest == cmn) {
            m_shownRequest.clear(); // settled already: closing it defers nothing
            m_pRequest->reject();
        }
    });
    connect(m_pOps, &BuddyOperations::memberNotFound, this, [this](const QString &id, const QString &message) {
        // Nothing typed is lost: the dialog comes back with the request to correct.
        showAddFriend();
        // Set after showAddFriend, because that call clears the fields of a hidden dialog.
        m_pAddFriend->setFields(id, message);
        m_pAddFriend->slotNotFound();
    });
    connect(m_pOps, &BuddyOperations::ownNickChanged, this, [this](const QString &nick) {
        // The view is held by a QPointer and may already be gone.
        if (m_pView) {
            m_pView->slotChangeNickName(nick);
        }
    });
    connect(session, &ClientSession::signedOut, this, [this] {
        // What was on the screen belongs to the session that ended.
        m_shownRequest.clear();
        for (QWidget *dialog : std::initializer_list<QWidget *>{m_pRequest, m_pDelete, m_pRenameGroup, m_pAddFriend, m_pAddGroup, m_pNick}) {
            if (dialog) {
                dialog->hide();
            }
        }
    });
    wireMenuBar();
    wireView();
    wireChats(chats);
    // Announced only after all the connections above have been made.
    FeatureSet::instance()->provide(FeatureSet::BuddyEdits);
}

BuddyRouter::~BuddyRouter() = default;

BuddyOperations *BuddyRouter::operations() const
{
    return m_pOps;
}

AddFriendView *BuddyRouter::addFriendView() const
{
    return m_pAddFriend;
}

AllowAddFriend *BuddyRouter::requestDialog() const
{
    return m_pRequest;
}

DeleteForm *BuddyRouter::deleteForm() const
{
    return m_pDelete;
}

InputBox *BuddyRouter::addGroupBox() const
{
    return m_pAddGroup;
}

InputBox *BuddyRouter::renameGroupBox() const
{
    return m_pRenameGroup;
}

InputBox *BuddyRouter::nickBox() const
{
    return m_pNick;
}

// ---- wiring ---------------------------------------------------------------------------------

void BuddyRouter::wireMenuBar()
{
    // Without a main window, no menu-bar entry is wired.
    KZemvikInterface *w = m_pWindow;
    if (!w) {
        return;
    }
    // Pairs each menu-bar action name with the slot it starts. A name the window does not have is
    // skipped silently.
    const struct {
        const char *name;
        void (BuddyRouter::*slot)();
    } entries[] = {
        {"add_group_menu", &BuddyRouter::addGroup},
        {"rename_group_menu", &BuddyRouter::renameGroup},
        {"delete_group_menu", &BuddyRouter::deleteGroup},
        {"Menu_Buddy_Delete", &BuddyRouter::deleteSelected},
        {"changeNick", &BuddyRouter::changeNick},
    };
    for (const auto &entry : entries) {
        if (QAction *a = w->action(QString::fromLatin1(entry.name))) {
            connect(a, &QAction::triggered, this, entry.slot);
        }
    }
    if (QAction *add = w->action(QStringLiteral("Menu_Buddy_Add"))) {
        // A lambda is needed because triggered(bool) cannot feed showAddFriend's QString
        // parameter. The dialog therefore opens with the default empty ID.
        connect(add, &QAction::triggered, this, [this] {
            showAddFriend();
        });
    }
    // textTriggered passes the text of the chosen item, a group name, which copySelected turns
    // into a group ID.
    if (KSelectAction *copy = w->selectAction(QStringLiteral("Menu_Buddy_Copy"))) {
        connect(copy, &KSelectAction::textTriggered, this, &BuddyRouter::copySelected);
    }
    if (KSelectAction *move = w->selectAction(QStringLiteral("Menu_Buddy_Move"))) {
        connect(move, &KSelectAction::textTriggered, this, &BuddyRouter::moveSelected);
    }
}

void BuddyRouter::wireView()
{
    KZemvikMainview *view = m_pView;
    if (!view) {
        return;
    }
    // The popup menus are assumed to exist whenever the view does.
    BuddyListMenus *m = view->menus();
    connect(view->addBuddyButton(), qOverload<>(&ShapeButton::clicked), this, [this] {
        showAddFriend();
    });
    connect(view->addGroupButton(), qOverload<>(&ShapeButton::clicked), this, &BuddyRouter::addGroup);
    connect(view, &KZemvikMainview::addGroup, this, &BuddyRouter::addGroup);
    connect(view, &KZemvikMainview::renameGroup, this, &BuddyRouter::renameGroup);
    connect(view, &KZemvikMainview::deleteGroup, this, &BuddyRouter::deleteGroup);
    connect(view, &KZemvikMainview::blockGroup, this, &BuddyRouter::blockGroup);
    connect(view, &KZemvikMainview::unblockGroup, this, &BuddyRouter::unblockGroup);
    connect(m->copyBuddy, &KSelectAction::textTriggered, this, &BuddyRouter::copySelected);
    connect(m->moveBuddy, &KSelectAction::textTriggered, this, &BuddyRouter::moveSelected);
    connect(m->blockBuddy, &QAction::triggered, this, &BuddyRouter::toggleBlockCurrent);
    connect(m->deleteBuddy, &QAction::triggered, this, &BuddyRouter::deleteSelected);
    connect(m->changeNick, &QAction::triggered, this, &BuddyRouter::changeNick);

    // Web pages of the header (enabled once the service's web pages are there).
    connect(view->smsButton(), qOverload<>(&ShapeButton::clicked), this, [this] {
        // Account type 'C' sends mvID; any other type sends tirnID.
        const CurrentAccount *account = m_pSession->account();
        const QString userId = account->accountType == 'C' ? account->mvID : account->tirnID;
        WebLinks::open(WebLinks::freeSms(account->ticket, userId, QString(), QString()));
    });
    connect(view->mavreloButton(), qOverload<>(&ShapeButton::clicked), this, [] {
        WebLinks::open(WebLinks::mavreloMain());
    });
    connect(view->kivraButton(), qOverload<>(&ShapeButton::clicked), this, &BuddyRouter::openMiniKivra);
}

void BuddyRouter::wireChats(ChatRouter *chats)
{
    if (!chats) {
        return;
    }
    connect(chats, &ChatRouter::addBuddyRequested, this, &BuddyRouter::showAddFriend);
    // The chat window's block toggle goes straight to the operations, without the notice that
    // toggleBlockCurrent shows first.
    connect(chats, &ChatRouter::blockToggleRequested, m_pOps, &BuddyOperations::toggleBlocked);
    connect(chats, &ChatRouter::changeNickRequested, this, &BuddyRouter::changeNick);
    if (m_pView) {
        // The buddy menu's "지난 대화 보기": the message viewer on the current buddy.
        connect(m_pView->menus()->viewChatLog, &QAction::triggered, chats, &ChatRouter::slotViewChatBox);
    }
}

// ---- boxes ----------------------------------------------------------------------------------

QString BuddyRouter::boxText(const QString &text)
{
    // Text that Qt::mightBeRichText does not take for markup is returned unchanged. Text it does
    // take for markup is escaped and wrapped in <qt>, so it is shown literally. Newlines are
    // replaced after escaping, because rich text ignores "\n". For example, "<b>x</b>\ny" becomes
    // "<qt>&lt;b&gt;x&lt;/b&gt;<br>y</qt>".
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<qt>") + html + QStringLiteral("</qt>");
}

void BuddyRouter::information(const QString &text, const QString &title)
{
    // The main window is the parent; it is null once the window is gone.
    MessageBoxes::instance()->information(m_pWindow, boxText(text), title);
}

bool BuddyRouter::question(const QString &text, const QString &title)
{
    return MessageBoxes::instance()->questionYesNo(m_pWindow, boxText(text), title);
}

// ---- requests ---------------------------------------------------------------------------------

void BuddyRouter::showAddFriend(const QString &id)
{
    // Made once, on first use, and reused after that. The answer connection is made only here, so
    // it is never doubled.
    if (!m_pAddFriend) {
        m_pAddFriend = new AddFriendView(m_pWindow);
        m_pAddFriend->setObjectName(QStringLiteral("add_friend"));
        connect(m_pAddFriend, &AddFriendView::addFriendRequire, this, [this](AddFriendView *view) {
            // The ID and message are read from the dialog when it sends the request, not when it
            // was opened.
            m_pOps->requestBuddy(view->requestedId(), view->message());
        });
    }
    // A dialog that is already open keeps what was typed; a hidden one opens empty.
    if (!m_pAddFriend->isVisible()) {
        m_pAddFriend->clearFields();
    }
    // A given ID replaces only the ID field; the message field keeps its content.
    if (!id.isEmpty()) {
        m_pAddFriend->setFields(id, m_pAddFriend->message());
    }
    bringUp(m_pAddFriend);
}

void BuddyRouter::showNextRequest()
{
    // A non-empty m_shownRequest means the request dialog is showing a request.
    if (!m_shownRequest.isEmpty()) {
        return; // one at a time: the next follows when this one is answered
    }
    // The waiting list is fetched again on every call, and only its first entry is shown.
    const QList<BuddyOperations::Request> waiting = m_pOps->requests();
    if (waiting.isEmpty()) {
        return;
    }
    if (!m_pRequest) {
        m_pRequest = new AllowAddFriend(m_pWindow);
        m_pRequest->setObjectName(QStringLiteral("allow_friend"));
        // The accept and reject lambdas drop the ID and pass only the handle on.
        connect(m_pRequest, &AllowAddFriend::requestAccepted, m_pOps, [this](const QString &handle, const QString &, bool addToList) {
            m_pOps->acceptRequest(handle, addToList);
        });
        connect(m_pRequest, &AllowAddFriend::requestRejected, m_pOps, [this](const QString &handle) {
            m_pOps->rejectRequest(handle);
        });
        connect(m_pRequest, &AllowAddFriend::profileRequested, this, [this](const QString &handle) {
            WebLinks::open(WebLinks::memberProfile(handle, m_pSession->account()->ticket));
        });
        connect(m_pRequest, &QDialog::finished, this, &BuddyRouter::requestFinished);
    }
    const BuddyOperations::Request &next = waiting.first();
    // The member number serves both as the dialog's handle and as the key that requestWithdrawn is
    // compared with.
    m_shownRequest = next.cmn;
    m_pRequest->setHandle(next.cmn);
    m_pRequest->setRequester(next.id);
    m_pRequest->setMessage(next.message);
    bringUp(m_pRequest);
}

void BuddyRouter::requestFinished()
{
    // The value is read and cleared in one step, so after any finish no request stays marked as
    // shown.
    const QString shown = std::exchange(m_shownRequest, {});
    if (!shown.isEmpty()) {
        // Closed without an answer: asked again at the next sign-in, not now.
        m_pOps->deferRequest(shown);
    }
    // The dialog is hidden first; then the next request takes its place.
    QTimer::singleShot(0, this, &BuddyRouter::showNextRequest);
}

// ---- groups ---------------------------------------------------------------------------------

void BuddyRouter::addGroup()
{
    if (!m_pAddGroup) {
        // The typed name goes straight to BuddyOperations::addGroup.
        m_pAddGroup = new InputBox(m_pWindow);
        m_pAddGroup->setObjectName(QStringLiteral("add_group_box"));
        m_pAddGroup->setWindowTitle(QStringLiteral("그룹 추가"));
        connect(m_pAddGroup, &InputBox::returnValue, m_pOps, &BuddyOperations::addGroup);
    }
    // Emptied at each opening, so a name from an earlier use is not offered again.
    m_pAddGroup->setText(QString());
    bringUp(m_pAddGroup);
}

void BuddyRouter::renameGroup()
{
    // Without a view, the ID is empty; when no group matches, the notice is shown and no box
    // opens.
    const QString groupId = m_pView ? m_pView->currentRowGroupId() : QString();
    const Group *group = m_pSession->contacts()->group(groupId);
    if (!group) {
        information(QStringLiteral("이름을 바꿀 그룹을 선택하지 않으셨습니다.\n확인하시고 다시 실행해 주십시오."), QStringLiteral("그룹명 변경"));
        return;
    }
    if (!m_pRenameGroup) {
        m_pRenameGroup = new InputBox(m_pWindow);
        m_pRenameGroup->setObjectName(QStringLiteral("rename_group_box"));
        m_pRenameGroup->setWindowTitle(QStringLiteral("그룹명 변경"));
        connect(m_pRenameGroup, &InputBox::returnValue, m_pOps, [this](const QString &name) {
            // m_renameGroupId is read when OK is pressed.
            m_pOps->renameGroup(m_renameGroupId, name);
        });
    }
    // The group is the one chosen now, whatever the list shows when OK is pressed.
    m_renameGroupId = groupId;
    // The box is filled with the group's current name.
    m_pRenameGroup->setText(group->itemName());
    bringUp(m_pRenameGroup);
}

void BuddyRouter::deleteGroup()
{
    const QString groupId = m_pView ? m_pView->currentRowGroupId() : QString();
    // The operations decide whether deletion is possible. Each refusal shows its own notice, and
    // only Allowed asks the user before deleting.
    switch (m_pOps->groupDeletion(groupId)) {
    case BuddyOperations::GroupDeletion::NoGroup:
        information(QStringLiteral("삭제할 그룹을 선택하지 않으셨습니다.\n확인하시고 다시 실행해 주십시오."), s_groupDeleteTitle);
        return;
    case BuddyOperations::GroupDeletion::DefaultGroup:
        information(QStringLiteral("\"기타\" 그룹은 삭제할 수 없습니다."), s_groupDeleteTitle);
        return;
    case BuddyOperations::GroupDeletion::HasMembers:
        information(QStringLiteral("그룹 내에 친구가 있어 그룹을 삭제할 수 없습니다. 그룹을 삭제하려면 친구를 다른 그룹으로 이동해야 합니다."),
                    s_groupDeleteTitle);
        return;
    case BuddyOperations::GroupDeletion::Allowed:
        if (question(QStringLiteral("그룹을 삭제 하시겠습니까?"), s_groupDeleteTitle)) {
            m_pOps->deleteGroup(groupId);
        }
        return;
    }
}

void BuddyRouter::blockGroup(const QString &groupId)
{
    // Blocking asks first; unblocking below does not.
    if (question(s_blockText, s_blockTitle)) {
        m_pOps->blockGroup(groupId, true);
    }
}

void BuddyRouter::unblockGroup(const QString &groupId)
{
    m_pOps->blockGroup(groupId, false);
}

// ---- buddies --------------------------------------------------------------------------------

QList<BuddyOperations::Row> BuddyRouter::selectedRows() const
{
    // Turns the view's pairs into Rows. The result is empty without a view.
    QList<BuddyOperations::Row> rows;
    if (m_pView) {
        const auto selected = m_pView->selectedBuddyRows();
        for (const auto &row : selected) {
            rows.append(BuddyOperations::Row{row.first, row.second});
        }
    }
    return rows;
}

QString BuddyRouter::groupIdByName(const QString &name) const
{
    // The group is looked up by its name. An unknown name gives an empty ID, and the copy and move
    // slots then do nothing.
    const Group *group = m_pSession->contacts()->groups()->findGroupByName(name);
    return group ? group->itemId() : QString();
}

void BuddyRouter::resetSelectActions()
{
    // A choice of these menus is an act, not a state.
    QList<KSelectAction *> actions;
    if (m_pWindow) {
        // Both the menu-bar selectors and the popup selectors are reset, so no group stays checked
        // in any of them.
        actions << m_pWindow->selectAction(QStringLiteral("Menu_Buddy_Copy")) << m_pWindow->selectAction(QStringLiteral("Menu_Buddy_Move"));
    }
    if (m_pView) {
        actions << m_pView->menus()->copyBuddy << m_pView->menus()->moveBuddy;
    }
    for (KSelectAction *a : std::as_const(actions)) {
        if (a) {
            // -1 unselects every item.
            a->setCurrentItem(-1);
        }
    }
}

void BuddyRouter::copySelected(const QString &groupName)
{
    // Reset even when the name matches no group.
    resetSelectActions();
    const QString target = groupIdByName(groupName);
    if (!target.isEmpty()) {
        m_pOps->copyBuddies(selectedRows(), target);
    }
}

void BuddyRouter::moveSelected(const QString &groupName)
{
    resetSelectActions();
    const QString target = groupIdByName(groupName);
    if (!target.isEmpty()) {
        m_pOps->moveBuddies(selectedRows(), target);
    }
}

void BuddyRouter::deleteSelected()
{
    const QList<BuddyOperations::Row> rows = selectedRows();
    // Rows that give no buddy are dropped here, so an empty result means there is nothing to
    // delete.
    const QList<Buddy *> buddies = m_pOps->buddiesOf(rows);
    if (buddies.isEmpty()) {
        // With no buddy selected but a group row current, this becomes a group deletion.
        if (m_pView && !m_pView->currentGroupId().isEmpty()) {
            deleteGroup();
        } else {
            information(QStringLiteral("삭제 할 친구 선택을 안하셨습니다.\n확인하시고 다시 실행해 주십시오."), QStringLiteral("친구 삭제 알림"));
        }
        return;
    }
    // For several buddies, there is one question with the count, and none of them is blocked.
    if (buddies.size() > 1) {
        if (question(QString::number(buddies.size()) + QStringLiteral("명의 친구를 삭제 하시겠습니까?"), QStringLiteral("친구 지우기"))) {
            m_pOps->removeBuddies(rows, false);
        }
        return;
    }
    // A single buddy gets the delete form, which also offers blocking. The form is created once
    // and reused.
    if (!m_pDelete) {
        m_pDelete = new DeleteForm(m_pWindow);
        m_pDelete->setObjectName(QStringLiteral("Delete Buddy"));
        connect(m_pDelete, &DeleteForm::deleteInfo, this, [this](DeleteForm *form) {
            // The stored rows are handed over and cleared, so a later answer of the form cannot
            // reuse them.
            m_pOps->removeBuddies(std::exchange(m_deleteRows, {}), form->blockChecked());
        });
        connect(m_pDelete, &QDialog::rejected, this, [this] {
            m_deleteRows.clear();
        });
    }
    // Rows are stored when the form opens. The form shows the first buddy, the only one in this
    // case.
    m_deleteRows = rows;
    m_pDelete->setBuddyName(buddies.first()->name);
    m_pDelete->setBuddyId(buddies.first()->loginId);
    bringUp(m_pDelete);
}

void BuddyRouter::toggleBlockCurrent()
{
    const Buddy *buddy = m_pView ? m_pView->currentBuddy() : nullptr;
    if (!buddy) {
        return;
    }
    // The notice goes through informationOnce under the key "blockmsg", and only when the buddy is
    // about to be blocked.
    if (!buddy->blocked) {
        MessageBoxes::instance()->informationOnce(m_pWindow, s_blockText, s_blockTitle, QStringLiteral("blockmsg"));
    }
    // The block state is toggled by the buddy's login ID.
    m_pOps->toggleBlocked(buddy->loginId);
}

// ---- own nickname and pages -----------------------------------------------------------------

void BuddyRouter::changeNick()
{
    if (!m_pNick) {
        m_pNick = new InputBox(m_pWindow);
        m_pNick->setObjectName(QStringLiteral("nick_box"));
        m_pNick->setWindowTitle(QStringLiteral("내 대화명 설정"));
        connect(m_pNick, &InputBox::returnValue, m_pOps, &BuddyOperations::changeOwnNick);
    }
    // The box is filled with the account's current nickname each time it opens.
    m_pNick->setText(m_pSession->account()->nick);
    bringUp(m_pNick);
}

void BuddyRouter::openMiniKivra()
{
    const CurrentAccount *account = m_pSession->account();
    // Without the link, nothing is opened. A yes to the question only emits setupRequested.
    if (!account->hasMavreloLink()) {
        if (question(QStringLiteral("Mavrelo 미니Kivra 기능을 사용하시려면 Zemvik에\n미니Kivra사용하기 설정이 있어야 합니다.\n\n설정하시겠습니까?"),
                     QStringLiteral("Zemvik 미니Kivra"))) {
            Q_EMIT setupRequested();
        }
        return;
    }
    // The page is opened with the account's page state, page parameter, mvCmn and ticket.
    WebLinks::open(WebLinks::ownMiniKivra(account->mainPageState, account->mainPageParam, account->mvCmn, account->ticket));
}
