// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memoaddress.h"

#include <QTest>

// Checks MemoAddress's static helpers: reading IDs out of recipient text, building that text back,
// dropping the own ID, showing dates and quoting a memo.
class MemoAddressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The cases fix the parsing rules: entries split on ';', ',' or blanks; a bracketed part is
    // the only ID of its entry; quoted names never count, even when they hold separators or IDs;
    // duplicates compare without case and keep the first spelling; anything not shaped like one
    // name, '@' and one domain is skipped.
    void recipients_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("entry then bare ID") << QStringLiteral("\"김지호\" <jiho@zemvik.example>;minjun@zemvik.example")
                                            << QStringList{QStringLiteral("jiho@zemvik.example"), QStringLiteral("minjun@zemvik.example")};
        QTest::newRow("typed with blanks and commas") << QStringLiteral("  a@x.example , b@x.example  c@x.example ")
                                                      << QStringList{QStringLiteral("a@x.example"),
                                                                     QStringLiteral("b@x.example"),
                                                                     QStringLiteral("c@x.example")};
        QTest::newRow("an ID in a name does not count")
            << QStringLiteral("\"evil@x.example\" <real@x.example>") << QStringList{QStringLiteral("real@x.example")};
        QTest::newRow("a bare word beside a bracket does not count")
            << QStringLiteral("fake@x.example <real@x.example>") << QStringList{QStringLiteral("real@x.example")};
        QTest::newRow("separator inside a name") << QStringLiteral("\"a;b@x.example\" <real@x.example>;\"c\" <d@x.example>")
                                                 << QStringList{QStringLiteral("real@x.example"), QStringLiteral("d@x.example")};
        QTest::newRow("the same ID twice in any case")
            << QStringLiteral("A@x.example;\"A\" <a@X.example>;a@x.example") << QStringList{QStringLiteral("A@x.example")};
        QTest::newRow("not IDs") << QStringLiteral("hello; @x; y@; a@b@c; <>; \"\"") << QStringList{};
        // An entry whose bracket is never closed still gives its ID.
        QTest::newRow("unclosed bracket") << QStringLiteral("\"n\" <a@x.example") << QStringList{QStringLiteral("a@x.example")};
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void recipients()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QCOMPARE(MemoAddress::recipients(text), ids);
    }

    // knownOnly drops IDs the lookup has no name for; a known ID is written as a quoted name and
    // then the bracketed ID, and an unknown one stays bare.
    void addressText_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<bool>("knownOnly");
        QTest::addColumn<QString>("text");

        QTest::newRow("buddy, stranger, own") << QStringLiteral("jiho@z;who@z;me@z") << false << QStringLiteral("\"김지호\" <jiho@z>;who@z;\"나\" <me@z>");
        QTest::newRow("known only") << QStringLiteral("who@z;jiho@z") << true << QStringLiteral("\"김지호\" <jiho@z>");
        // This lookup returns a name holding a quote, an ID, brackets and a ';'; the expected text
        // shows those quote, bracket and separator marks removed, so the name cannot start or
        // close an entry.
        QTest::newRow("a name cannot open another entry") << QStringLiteral("odd@z") << false << QStringLiteral("\"x evil@z y\" <odd@z>");
        QTest::newRow("empty parts") << QStringLiteral(";;jiho@z;") << false << QStringLiteral("\"김지호\" <jiho@z>");
    }

    void addressText()
    {
        QFETCH(QString, ids);
        QFETCH(bool, knownOnly);
        QFETCH(QString, text);
        const auto lookup = [](const QString &id) {
            if (id == QLatin1String("jiho@z")) {
                return QStringLiteral("김지호");
            }
            if (id == QLatin1String("me@z")) {
                return QStringLiteral("나");
            }
            if (id == QLatin1String("odd@z")) {
                return QStringLiteral("x\" evil@z <y>;");
            }
            return QString();
        };
        const QString built = MemoAddress::addressText(ids, lookup, knownOnly);
        QCOMPARE(built, text);
        // What the text names is exactly the IDs it was built from.
        if (!knownOnly) {
            // SkipEmptyParts matches the built text, which leaves out the empty parts of the
            // input.
            QStringList expected = ids.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            QCOMPARE(MemoAddress::recipients(built), expected);
        }
    }

    // The own ID is removed only on a whole, case-blind match, never as a suffix or inside a
    // quoted name; the entries that stay keep their original text.
    void withoutOwn_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("kept");

        QTest::newRow("reply to all drops the own entry")
            << QStringLiteral("\"A\" <a@z>;\"나\" <me@z>;\"B\" <b@z>") << QStringLiteral("\"A\" <a@z>;\"B\" <b@z>");
        QTest::newRow("own ID in other case") << QStringLiteral("ME@Z;a@z") << QStringLiteral("a@z");
        QTest::newRow("an ID that ends with the own one stays") << QStringLiteral("\"Kime\" <kme@z>;xme@z") << QStringLiteral("\"Kime\" <kme@z>;xme@z");
        QTest::newRow("own ID inside another's name stays") << QStringLiteral("\"me@z fan\" <fan@z>") << QStringLiteral("\"me@z fan\" <fan@z>");
        // When only the own entry was there, the result is an empty string.
        QTest::newRow("nothing else") << QStringLiteral("\"나\" <me@z>") << QString();
    }

    void withoutOwn()
    {
        QFETCH(QString, ids);
        QFETCH(QString, kept);
        QCOMPARE(MemoAddress::withoutOwn(ids, QStringLiteral("me@z")), kept);
    }

    // Only a value of exactly 14 digits is shown as year-month-day and hour:minute, with the
    // seconds dropped; a shorter value or one with a non-digit comes back unchanged.
    void displayDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("shown");
        QTest::newRow("14 digits") << QStringLiteral("20260304050607") << QStringLiteral("2026-03-04 05:06");
        QTest::newRow("short") << QStringLiteral("2026") << QStringLiteral("2026");
        QTest::newRow("not digits") << QStringLiteral("2026030405060x") << QStringLiteral("2026030405060x");
    }

    void displayDate()
    {
        QFETCH(QString, date);
        QFETCH(QString, shown);
        QCOMPARE(MemoAddress::displayDate(date), shown);
    }

    // Each <br> becomes a newline, and the original text is put after a separator line with blank
    // lines around it.
    void quoted()
    {
        QCOMPARE(MemoAddress::quoted(QStringLiteral("From: A<br>To: B<br>본문")), QStringLiteral("\n\n--- Original Message ---\n\nFrom: A\nTo: B\n본문"));
    }
};

// No widgets are used, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(MemoAddressTest)
#include "memoaddresstest.moc"
