// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "loginview.h"
#include "account.h"
#include "mypasswordedit.h"
#include "settings.h"
#include "shapebutton.h"

#include <KConfigGroup>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Every test builds its own LoginView, and init() deletes kzemvikrc under the test-mode config
// location, so login keys stored by one test never reach the next.
class LoginViewTest : public QObject
{
    Q_OBJECT
private:
    // The configuration is reparsed before the group is read, so the values come from what the
    // view wrote to disk through Settings rather than from a copy cached earlier.
    static KConfigGroup loginGroup()
    {
        Settings::config()->reparseConfiguration();
        return Settings::config()->group("Login");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-specific locations, so removing kzemvikrc below
        // never touches the user's real configuration.
        QStandardPaths::setTestModeEnabled(true);
        // QSignalSpy can record an Account * argument, and value<Account *>() can later extract
        // it, only once the pointer type is registered as a metatype.
        qRegisterMetaType<Account *>();
    }

    void init()
    {
        // Settings is reset both before and after the file is removed, so in-memory state left
        // from the previous test cannot outlive the deleted file.
        Settings::reset();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
    }

    // In these rows the password field and the auto-login box are enabled only when both the id
    // and the domain are non-empty, and the login button also needs a password; for example, "id,
    // no password" gives enabled fields and a disabled button.
    void enablingRule_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fieldsOn");
        QTest::addColumn<bool>("buttonOn");
        QTest::newRow("empty") << QString() << QStringLiteral("zemvik.example") << QString() << false << false;
        QTest::newRow("password without id") << QString() << QStringLiteral("zemvik.example") << QStringLiteral("pw") << false << false;
        QTest::newRow("id without domain") << QStringLiteral("kim") << QString() << QStringLiteral("pw") << false << false;
        QTest::newRow("id, no password") << QStringLiteral("kim") << QStringLiteral("zemvik.example") << QString() << true << false;
        QTest::newRow("all") << QStringLiteral("kim") << QStringLiteral("zemvik.example") << QStringLiteral("pw") << true << true;
    }

    void enablingRule()
    {
        QFETCH(QString, id);
        QFETCH(QString, domain);
        QFETCH(QString, password);
        QFETCH(bool, fieldsOn);
        QFETCH(bool, buttonOn);
        LoginView view;
        // The password is set first, while its field may still be disabled; the "all" row shows
        // that text entered this way still enables the button once the id and domain follow.
        view.passwordEdit()->setText(password);
        view.idEdit()->setText(id);
        view.domainCombo()->setEditText(domain);
        QCOMPARE(view.passwordEdit()->isEnabled(), fieldsOn);
        QCOMPARE(view.autoLoginBox()->isEnabled(), fieldsOn);
        // The hidden-login box stays enabled in every row, whatever the other fields hold.
        QVERIFY(view.hiddenLoginBox()->isEnabled());
        QCOMPARE(view.loginButton()->isButtonEnabled(), buttonOn);
    }

    void domainList()
    {
        LoginView view;
        QComboBox *combo = view.domainCombo();
        // Twelve entries: the service domain at index 0, the mavrelo domain at index 1 and the
        // free-entry item at index 11.
        QCOMPARE(combo->count(), 12);
        QCOMPARE(combo->itemText(0), Settings::serviceDomain());
        QCOMPARE(combo->itemText(1), Settings::mavreloDomain());
        QCOMPARE(combo->itemText(11), QStringLiteral("직접입력"));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), Settings::serviceDomain());

        // Choosing the last item clears the edit text so a domain can be typed; the slot is called
        // directly instead of through the combo's signal.
        view.slotSelectCombo(11);
        QCOMPARE(combo->currentText(), QString());
        // Only after the index changes and the slot runs does the combo show the selected domain's
        // text again.
        combo->setCurrentIndex(1);
        view.slotSelectCombo(1);
        QCOMPARE(combo->currentText(), Settings::mavreloDomain());
    }

    void returnStartsLoginOnlyInPasswordField()
    {
        LoginView view;
        QSignalSpy accounts(&view, &LoginView::connectWithAccount);
        QSignalSpy ids(&view, &LoginView::changeLoginID);
        view.idEdit()->setText(QStringLiteral("kim"));
        view.passwordEdit()->setText(QStringLiteral("secret"));

        // Return in the id field starts nothing; only Return in the password field emits
        // connectWithAccount.
        QTest::keyClick(view.idEdit(), Qt::Key_Return);
        QCOMPARE(accounts.count(), 0);

        QTest::keyClick(view.passwordEdit(), Qt::Key_Return);
        QCOMPARE(accounts.count(), 1);
        // The emitted Account is taken into a unique_ptr so the test frees it, because no slot
        // receives it here.
        std::unique_ptr<Account> account(accounts.at(0).at(0).value<Account *>());
        // A bare id gets "@" plus the selected domain; index 0 is the service domain, so "kim"
        // becomes "kim@" followed by serviceDomain().
        QCOMPARE(account->loginID(), QStringLiteral("kim@") + Settings::serviceDomain());
        QCOMPARE(account->password(), QStringLiteral("secret"));
        // changeLoginID carries the same full id as the account.
        QCOMPARE(ids.at(0).at(0).toString(), account->loginID());
        // A login in progress leaves the window inactive.
        QVERIFY(!view.isEnabled());
        QVERIFY(!view.loginButton()->isButtonEnabled());
    }

    // With an id but an empty password, Return emits nothing and the view stays enabled.
    void returnWithEmptyPasswordDoesNothing()
    {
        LoginView view;
        QSignalSpy accounts(&view, &LoginView::connectWithAccount);
        view.idEdit()->setText(QStringLiteral("kim"));
        QTest::keyClick(view.passwordEdit(), Qt::Key_Return);
        QCOMPARE(accounts.count(), 0);
        QVERIFY(view.isEnabled());
    }

    void storesLoginKeys_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("automatic login") << true;
        QTest::newRow("manual login") << false;
    }

    void storesLoginKeys()
    {
        QFETCH(bool, autoLogin);
        // Keys are stored beforehand so the checks below prove that a login overwrites them.
        Settings::setLogin(QStringLiteral("old"), QStringLiteral("old.example"), QStringLiteral("old"));
        LoginView view;
        QSignalSpy accounts(&view, &LoginView::connectWithAccount);
        view.idEdit()->setText(QStringLiteral("lee"));
        view.domainCombo()->setEditText(QStringLiteral("mail.example"));
        view.passwordEdit()->setText(QStringLiteral("pw 1"));
        view.autoLoginBox()->setChecked(autoLogin);
        view.hiddenLoginBox()->setChecked(true);
        // connectToDPLserver is called directly; it is the same path that Return in the password
        // field takes.
        view.connectToDPLserver();
        QCOMPARE(accounts.count(), 1);
        // The emitted Account has no receiver here, so the test deletes it.
        delete accounts.at(0).at(0).value<Account *>();

        const KConfigGroup g = loginGroup();
        QCOMPARE(g.readEntry("ID", QString()), QStringLiteral("lee"));
        QCOMPARE(g.readEntry("Domain", QString()), QStringLiteral("mail.example"));
        // The default is the opposite of the expected value, so a missing key fails the
        // comparison.
        QCOMPARE(g.readEntry("AutoLogin", !autoLogin), autoLogin);
        // The default false makes the check fail if the key was never written.
        QCOMPARE(g.readEntry("HidenLogin", false), true);
        // The password stays on disk only for automatic login.
        QCOMPARE(g.readEntry("Password", QString()), autoLogin ? QStringLiteral("pw 1") : QString());
    }

    // Unchecking auto-login writes to the file at once, with no login: the password is erased, the
    // id is kept and AutoLogin becomes false.
    void switchingAutoLoginOffForgetsPassword()
    {
        Settings::setAutoLogin(true);
        Settings::setLogin(QStringLiteral("kim"), Settings::serviceDomain(), QStringLiteral("pw"));
        LoginView view;
        // restoreStoredLogin copies the stored keys into the widgets; the auto-login box below is
        // checked only because of this call.
        view.restoreStoredLogin();
        QVERIFY(view.autoLoginBox()->isChecked());
        QCOMPARE(loginGroup().readEntry("Password", QString()), QStringLiteral("pw"));
        view.autoLoginBox()->setChecked(false);
        QCOMPARE(loginGroup().readEntry("Password", QString()), QString());
        QCOMPARE(loginGroup().readEntry("ID", QString()), QStringLiteral("kim"));
        QCOMPARE(loginGroup().readEntry("AutoLogin", true), false);
    }

    void restoreStoredLogin_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QString>("shownPassword");
        QTest::newRow("automatic") << true << QStringLiteral("pw");
        QTest::newRow("manual") << false << QString();
    }

    // The stored domain equals the mavrelo entry, so the combo lands on index 1; a stored password
    // appears in the field only in the automatic row.
    void restoreStoredLogin()
    {
        QFETCH(bool, autoLogin);
        QFETCH(QString, shownPassword);
        Settings::setLogin(QStringLiteral("park"), Settings::mavreloDomain(), QStringLiteral("pw"));
        Settings::setAutoLogin(autoLogin);
        Settings::setHiddenLogin(true);
        LoginView view;
        view.restoreStoredLogin();
        QCOMPARE(view.idEdit()->text(), QStringLiteral("park"));
        QCOMPARE(view.domainCombo()->currentIndex(), 1);
        QCOMPARE(view.autoLoginBox()->isChecked(), autoLogin);
        QCOMPARE(view.hiddenLoginBox()->isChecked(), true);
        QCOMPARE(view.passwordEdit()->text(), shownPassword);
    }

    // resetForOtherID clears the id and the password, returns the combo to index 0 and leaves the
    // view enabled.
    void resetForOtherId()
    {
        LoginView view;
        view.idEdit()->setText(QStringLiteral("kim"));
        view.domainCombo()->setCurrentIndex(2);
        view.passwordEdit()->setText(QStringLiteral("pw"));
        view.resetForOtherID();
        QCOMPARE(view.idEdit()->text(), QString());
        QCOMPARE(view.domainCombo()->currentIndex(), 0);
        QCOMPARE(view.passwordEdit()->text(), QString());
        QVERIFY(view.isEnabled());
    }
};

// QTEST_MAIN creates the application and runs each private slot without arguments in declaration
// order, calling init() before each one and running every _data row.
QTEST_MAIN(LoginViewTest)

#include "loginviewtest.moc"
