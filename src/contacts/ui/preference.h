// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class EmoticonSelector;
class KConfigDialogManager;
class KCoreConfigSkeleton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class ShapeButton;
namespace Ui
{
class Preference;
}

//! One person of the allow and block lists, as the dialog shows them.
struct PrivacyEntry {
    QString loginId;
    QString name;
    bool blocked = false;
    bool onForwardList = false; //!< on the user's own buddy list
    bool onReverseList = false; //!< has the user on their list
};

//! The preference dialog: eight pages of settings, the allow and block lists, and the nickname.
//! Showing it loads every value afresh; OK checks the pages, stores every key and announces what
//! must be applied at once; Cancel stores nothing. Subclasses add the ninth page, the link to the
//! other account type.
class Preference : public QDialog
{
    Q_OBJECT
public:
    explicit Preference(QWidget *parent = nullptr);
    ~Preference() override;

    //! Signed out, OK leaves the nickname and the privacy settings alone (the service keeps them).
    void setSignedIn();
    void setSignedOut();
    bool isSignedIn() const;
    //! The group "Profile_" + this ID keeps the nickname: the ID that names the user's own data.
    void setProfileId(const QString &id);
    //! The people of the allow and block lists, shown at the next load.
    void setPrivacyEntries(const QList<PrivacyEntry> &entries);

    //! Reads every key into the pages (also done each time the dialog is shown).
    virtual void loadSettings();
    //! Raises the link page and focuses its ID field; nothing here, as the base has no link page.
    virtual void showLinkPage();
    //! Raises a page by its list position, 0 for "기본".
    void showPage(int index);
    int currentPage() const;
    //! The pages' list, for the window that wants to name a page.
    QListWidget *pageList() const;

    void setVisible(bool visible) override;

public Q_SLOTS:
    void slotSetNick(const QString &text);
    void slotSetDownPath(const QString &text);
    //! "변경": a folder chooser; the folder is stored with OK.
    void slotOpenSaveFile();
    void slotShowSoundSelectDialog();
    //! "차단>>" / "<<허용": moves the current entry; sent to the service with OK.
    void slotAddLock();
    void slotAddUnlock();
    void slotEmoticonDialog();
    //! Puts an emoticon code into the nickname (page "개인") or the away message (page "메시지").
    void slotPutEmoticon(const QString &text);
    //! Keeps the away minutes a whole number in range: anything else brings back the last good text.
    void slotCheckNum(const QString &text);
    void help();
    void slotEditEnable(bool);
    void slotFontDialog();
    //! The special entry "다른 모든 사용자" follows the "only permitted people" box.
    void lockOther(bool checked);
    void slotProxyType(int type);
    void slotUseProxy(bool on);
    void slotShowProfile();
    void slotAddEtcList();
    void slotDelete();
    void accept() override;

Q_SIGNALS:
    void changeNick(const QString &nick);
    void alwaysTop(bool on);
    void refreshBuddyList();
    void onlyPermitChat(bool on);
    void onlyFriendMemo(bool on);
    void updateAwayTime();
    void sendRealDelete(const QString &loginId);
    void addEtc(const QString &loginId);
    void sendLockBuddy(const QString &loginId);
    void sendUnlockBuddy(const QString &loginId);
    void emoticonShow(bool on);
    //! The buddy list's naming mode: 0 name, 1 nickname, 2 name and ID, 3 name and nickname.
    void namingChanged(int mode);
    //! The profile page of a person; the entries that ask for it work only while this is connected.
    void showProfile(const QString &loginId);
    //! "개인 정보 설정": the user's own profile page; enabled only while connected.
    void editProfile();
    //! "고급설정": the sound dialog; enabled only while "알람 시 소리 사용" is checked and something opens it.
    void soundDialogRequested();

protected:
    //! Checks every page before anything is stored; false keeps the dialog open on the page at fault.
    virtual bool validate();
    //! Stores what the pages hold and announces the changes; runs once validate() passed.
    virtual void apply();
    //! Adds a page with its list text and icon picture (the subclasses' link page).
    void addPage(QWidget *page, const QString &text, const QString &iconPicture);
    //! Shows a page's title picture across the whole width of the page.
    static void setTitlePicture(QLabel *label, const QString &picture);
    //! An information box with the dialog's caption.
    void inform(const QString &text, const QString &title = QString());
    //! True while something listens to the signal: the entry that emits it works.
    bool isWired(const QMetaMethod &signal) const;
    void keyPressEvent(QKeyEvent *event) override;

    Ui::Preference *m_pForm;

private:
    void addPageItem(const QString &text, const QString &iconPicture);
    void fillPrivacyLists();
    QListWidgetItem *privacyItem(const PrivacyEntry &entry) const;
    void moveEntry(QListWidget *from, QListWidget *to, QListWidgetItem *item);
    void sortList(QListWidget *list) const;
    void updateAllowBox();
    void updatePrivacyButtons();
    void showPrivacyMenu(QListWidget *list, const QPoint &position);
    const PrivacyEntry *entry(const QString &loginId) const;
    void updateEnabled();
    void setAwayFont(const QFont &font);
    //! Loads and stores the "kcfg_" controls, for the settings object of the moment.
    KConfigDialogManager *manager();

    KConfigDialogManager *m_pManager = nullptr;
    QPointer<KCoreConfigSkeleton> m_pSettings;
    EmoticonSelector *m_pEmoticons = nullptr;
    ShapeButton *m_pNickEmoticonButton = nullptr;
    ShapeButton *m_pAwayEmoticonButton = nullptr;
    ShapeButton *m_pFontButton = nullptr;
    bool m_signedIn = false;
    QString m_profileId;
    QString m_loadedNick;
    QString m_awayText; //!< the last good away minutes
    QFont m_awayFont;
    QList<PrivacyEntry> m_entries;
    QString m_menuId; //!< the entry last right-clicked
    QListWidget *m_pMenuList = nullptr;
};
