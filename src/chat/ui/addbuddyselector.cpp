// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "addbuddyselector.h"

#include "buddy.h"
#include "buddylist.h"
#include "chat_debug.h"
#include "group.h"
#include "grouplist.h"
#include "ui_addbuddyselector.h"
#include "weblinks.h"

#include <QRegularExpression>

namespace
{
// Both trees share this layout; IdColumn holds the buddy's loginId, which every lookup here
// compares.
enum Column { NameColumn = 0, IdColumn = 1 };
}

AddBuddySelector::AddBuddySelector(QWidget *parent)
    : QDialog(parent)
    , m_pForm(std::make_unique<Ui::AddForm>())
{
    m_pForm->setupUi(this);
    // The selected list shows names only, but keeps the ID in the hidden column for isSelected()
    // and the output methods.
    m_pForm->selectedList->setColumnHidden(IdColumn, true);
    m_pForm->candidateList->header()->setStretchLastSection(true);
    m_pForm->candidateList->setColumnWidth(NameColumn, 100);
    // The entry at index 0 stands for all buddies: slotSelectGroup() treats index 0 as "fill with
    // every buddy", and setGroups() never removes it.
    m_pForm->groupCombo->addItem(QStringLiteral("전체"));
    connect(m_pForm->groupCombo, &QComboBox::textActivated, this, &AddBuddySelector::slotSelectGroup);
    // Routing updateList back into slotSelectGroup() is how rebuildCandidates() refreshes the
    // candidate list from the current combo entry.
    connect(this, &AddBuddySelector::updateList, this, &AddBuddySelector::slotSelectGroup);
    connect(m_pForm->addButton, &QPushButton::clicked, this, &AddBuddySelector::slotSelectBuddies);
    connect(m_pForm->removeButton, &QPushButton::clicked, this, &AddBuddySelector::slotRemoveBuddies);
    connect(m_pForm->searchButton, &QPushButton::clicked, this, &AddBuddySelector::slotSearchBuddies);
    connect(m_pForm->searchEdit, &QLineEdit::returnPressed, this, &AddBuddySelector::slotSearchBuddies);
    connect(m_pForm->okButton, &QPushButton::clicked, this, &AddBuddySelector::slotSelectedOK);
    connect(m_pForm->cancelButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pForm->candidateList, &QTreeWidget::itemDoubleClicked, this, &AddBuddySelector::slotSelectBuddies);
    connect(m_pForm->selectedList, &QTreeWidget::itemDoubleClicked, this, &AddBuddySelector::slotRemoveBuddies);
}

AddBuddySelector::~AddBuddySelector() = default;

void AddBuddySelector::setGroups(GroupList *groups)
{
    m_pGroups = groups;
    QComboBox *combo = m_pForm->groupCombo;
    // Removes every group entry but keeps the index-0 entry; a null list leaves only that entry.
    while (combo->count() > 1) {
        combo->removeItem(1);
    }
    if (!groups) {
        return;
    }
    for (const Group *group : *groups) {
        combo->addItem(group->itemName());
    }
}

void AddBuddySelector::setBuddies(BuddyList *buddies)
{
    m_pBuddies = buddies;
}

void AddBuddySelector::setExcluded(const QStringList &handlesOrIds)
{
    // Replaces the whole exclusion set rather than adding to it.
    m_excluded = QSet<QString>(handlesOrIds.begin(), handlesOrIds.end());
}

bool AddBuddySelector::isExcluded(const Buddy *buddy) const
{
    // Callers name participants by ID and others by handle; either keeps the buddy out.
    return m_excluded.contains(buddy->handle) || m_excluded.contains(buddy->loginId);
}

// A linear scan over the hidden ID column; it is called for every candidate added, so work grows
// with both list sizes.
bool AddBuddySelector::isSelected(const QString &loginId) const
{
    const QTreeWidget *list = m_pForm->selectedList;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(IdColumn) == loginId) {
            return true;
        }
    }
    return false;
}

void AddBuddySelector::addCandidate(const Buddy *buddy)
{
    // A buddy already selected or already listed is skipped, so the candidate list holds no
    // duplicates and never shows a selected buddy.
    if (isSelected(buddy->loginId)) {
        return;
    }
    QTreeWidget *list = m_pForm->candidateList;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(IdColumn) == buddy->loginId) {
            return;
        }
    }
    new QTreeWidgetItem(list, {buddy->name, buddy->loginId});
}

void AddBuddySelector::addSelected(const QString &name, const QString &loginId)
{
    // Keeps the selected list free of duplicate IDs.
    if (!isSelected(loginId)) {
        new QTreeWidgetItem(m_pForm->selectedList, {name, loginId});
    }
}

void AddBuddySelector::fillAllBuddies()
{
    m_pForm->candidateList->clear();
    if (!m_pBuddies) {
        return;
    }
    for (const Buddy *buddy : *m_pBuddies) {
        if (!isExcluded(buddy)) {
            addCandidate(buddy);
        }
    }
}

void AddBuddySelector::slotSelectGroup(const QString &name)
{
    // Index 0 (all buddies) and -1 (empty combo) both fall back to the full list; name is not used
    // in that case.
    if (m_pForm->groupCombo->currentIndex() <= 0) {
        fillAllBuddies();
        return;
    }
    const Group *group = m_pGroups ? m_pGroups->findGroupByName(name) : nullptr;
    if (!group || !m_pBuddies) {
        // When the group or buddy list is missing, the candidate list is left as it was.
        qCDebug(KZEMVIK_CHAT) << "Select Error [" << name << "]";
        return;
    }
    // A group shows its own members only.
    m_pForm->candidateList->clear();
    // Members are stored by handle; handles with no matching buddy are skipped.
    for (const QString &handle : group->members()) {
        const Buddy *buddy = m_pBuddies->findByHandle(handle);
        if (buddy && !isExcluded(buddy)) {
            addCandidate(buddy);
        }
    }
}

void AddBuddySelector::rebuildCandidates()
{
    // Rebuilds from the combo's current entry, so after a search the group view returns and moved
    // buddies leave or rejoin the candidates.
    Q_EMIT updateList(m_pForm->groupCombo->currentText());
}

void AddBuddySelector::slotSelectBuddies()
{
    // Every highlighted candidate is moved at once; addSelected() ignores ones already chosen.
    const QList<QTreeWidgetItem *> picked = m_pForm->candidateList->selectedItems();
    for (const QTreeWidgetItem *item : picked) {
        addSelected(item->text(NameColumn), item->text(IdColumn));
    }
    rebuildCandidates();
}

void AddBuddySelector::slotRemoveBuddies()
{
    // Deleting the items also removes them from the tree.
    qDeleteAll(m_pForm->selectedList->selectedItems());
    rebuildCandidates();
}

// Searches all buddies whatever group is chosen, matching on name or loginId, case-sensitively; an
// empty text matches every buddy.
void AddBuddySelector::slotSearchBuddies()
{
    const QString text = m_pForm->searchEdit->text();
    // The text works as a pattern; one that is not a valid pattern is looked for as typed.
    QRegularExpression pattern(QStringLiteral(".*") + text + QStringLiteral(".*"));
    // For example "a(" is not a valid pattern, so names containing "a(" literally are listed.
    const bool literal = !pattern.isValid();
    auto matches = [&](const QString &value) {
        return literal ? value.contains(text) : pattern.match(value).hasMatch();
    };
    m_pForm->candidateList->clear();
    if (!m_pBuddies) {
        return;
    }
    for (const Buddy *buddy : *m_pBuddies) {
        if (!isExcluded(buddy) && (matches(buddy->name) || matches(buddy->loginId))) {
            addCandidate(buddy);
        }
    }
}

// Replaces the current selection with the known buddies whose login IDs occur in text; unknown IDs
// are dropped.
void AddBuddySelector::preselect(const QString &text)
{
    m_pForm->selectedList->clear();
    if (!m_pBuddies) {
        return;
    }
    // Captures each user@host token, with or without angle brackets, ending at whitespace, ";",
    // "," or a quote: "Name <x@host>; y@host" gives x@host and y@host.
    static const QRegularExpression ids(QStringLiteral("<?([^@\\s<>;,\"]+@[^<>\\s;,\"]+)>?"));
    auto it = ids.globalMatch(text);
    while (it.hasNext()) {
        if (const Buddy *buddy = m_pBuddies->findByLoginId(it.next().captured(1))) {
            addSelected(buddy->name, buddy->loginId);
        }
    }
}

QStringList AddBuddySelector::candidateIds() const
{
    QStringList out;
    const QTreeWidget *list = m_pForm->candidateList;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        out.append(list->topLevelItem(i)->text(IdColumn));
    }
    return out;
}

QStringList AddBuddySelector::selectedIds() const
{
    QStringList out;
    const QTreeWidget *list = m_pForm->selectedList;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        out.append(list->topLevelItem(i)->text(IdColumn));
    }
    return out;
}

QString AddBuddySelector::selectedText() const
{
    QStringList entries;
    const QTreeWidget *list = m_pForm->selectedList;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        entries.append(WebLinks::memoRecipient(item->text(NameColumn), item->text(IdColumn)));
    }
    // Entries follow the selected list's order and are joined by ";".
    return entries.join(QLatin1Char(';'));
}

void AddBuddySelector::slotSelectedOK()
{
    // Emits the recipient text before closing, so a listener still gets it when the dialog is
    // dismissed.
    Q_EMIT selectedBuddies(selectedText());
    close();
}
