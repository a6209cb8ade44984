// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popuptexts.h"
#include "emoticontable.h"

#include <QTest>

// Table-driven tests of PopupTexts: each *_data slot adds columns and rows, and QTest runs the
// slot of the same name once per row, with QFETCH reading a column and QTEST comparing a value
// against a named column.
class PopupTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void memoArrived_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("text");
        QTest::newRow("short nick") << "홍길동"
                                    << "길동이"
                                    << "홍길동(길동이) 님으로부터 쪽지가 도착했습니다.";
        // Ten characters is the largest nickname kept whole; the next row adds an eleventh, which
        // triggers the cut to ten plus "...", so the two rows pin the boundary.
        QTest::newRow("ten characters stay") << "A"
                                             << "0123456789"
                                             << "A(0123456789) 님으로부터 쪽지가 도착했습니다.";
        QTest::newRow("eleven are cut") << "A"
                                        << "0123456789X"
                                        << "A(0123456789...) 님으로부터 쪽지가 도착했습니다.";
        // "%00" as the nickname means there is none, and the name is shown in the brackets
        // instead.
        QTest::newRow("no nickname") << "홍길동"
                                     << "%00"
                                     << "홍길동(홍길동) 님으로부터 쪽지가 도착했습니다.";
        // Nicknames arrive with blanks escaped as "%20", which must be decoded before display.
        QTest::newRow("wire blanks") << "A"
                                     << "hi%20there"
                                     << "A(hi there) 님으로부터 쪽지가 도착했습니다.";
        // An emoji sits across the cut: it is dropped whole, never halved.
        QTest::newRow("surrogate pair at the cut") << "A" << QStringLiteral("012345678\U0001F600Z") << "A(012345678...) 님으로부터 쪽지가 도착했습니다.";
    }

    void memoArrived()
    {
        QFETCH(QString, name);
        QFETCH(QString, nick);
        // PopupTexts is used only through static calls, so each row is independent of the others;
        // in the emoji row, nine characters plus a two-unit emoji put the cut at unit ten inside
        // the pair, so only the nine are kept.
        QTEST(PopupTexts::memoArrived(name, nick), "text");
    }

    void memoCount()
    {
        QCOMPARE(PopupTexts::memoCount(3), QStringLiteral("새로운 쪽지가 3개 도착했습니다."));
        // A negative count is shown as zero rather than as a minus number.
        QCOMPARE(PopupTexts::memoCount(-1), QStringLiteral("새로운 쪽지가 0개 도착했습니다."));
    }

    void richTextIsEscaped_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("rich");
        // Every markup character is turned into an entity, so peer text can never add tags or
        // images of its own.
        QTest::newRow("markup") << "<b>x</b> & <img src=/etc/passwd>"
                                << "&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=/etc/passwd&gt;";
        // The "<br>" that replaces a newline must itself survive unescaped, so line breaks are
        // converted after escaping.
        QTest::newRow("line break") << "a\nb"
                                    << "a<br>b";
    }

    void richTextIsEscaped()
    {
        QFETCH(QString, plain);
        QTEST(PopupTexts::richText(plain), "rich");
    }

    void emoticonsBecomePictures()
    {
        // KZEMVIK_TEST_DATA_DIR is a build-time string literal, joined with the suffix by plain
        // literal concatenation.
        const EmoticonTable table(QStringLiteral(KZEMVIK_TEST_DATA_DIR "/emoticons"));
        // Without loaded emoticons the next check would fail for the wrong reason, so an empty
        // table is caught here first.
        QVERIFY(table.count() > 0);
        const QString rich = PopupTexts::richText(QStringLiteral("<hi> /윙크/"), &table);
        // The peer's angle brackets stay escaped while the emoticon code becomes a real IMG tag;
        // QVERIFY2 prints the produced text on failure.
        QVERIFY2(rich.startsWith(QStringLiteral("&lt;hi&gt; <IMG src=")), qPrintable(rich));
    }

    void cutsNeverSplitWhatTheyCut_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("text");
        // Fixed suffix that chat() puts between the sender and the message body.
        const QString says = QStringLiteral("님의 대화 :\n");
        // A wire escape right at the cut used to leave "%0" behind.
        QTest::newRow("escape inside the kept part") << PopupTexts::chat(true,
                                                                         QStringLiteral("남궁민수"),
                                                                         QString(),
                                                                         QStringLiteral("굴림%090%09%09") + QString(30, QChar(0xAC00)) + QStringLiteral("%0A")
                                                                             + QString(40, QChar(0xAC00)))
                                                     << QStringLiteral("남궁민수...") + says + QString(30, QChar(0xAC00)) + QStringLiteral("\n")
                + QString(31, QChar(0xAC00));
        // With no name, the sender's login id is used; the leading "%09"-separated header is
        // stripped from the message and "%20" becomes a blank.
        QTest::newRow("wire blanks in a message") << PopupTexts::chat(false, QString(), QStringLiteral("x@y.example"), QStringLiteral("굴림%090%09%09a%20b"))
                                                  << QStringLiteral("x@y.example") + says + QStringLiteral("a b");
        // The nickname is 29 'k's, then an emoji in units 30 and 31: a cut at 30 units would halve
        // the emoji, so only the 29 'k's stay before "...".
        QTest::newRow("emoji at the nick's cut")
            << PopupTexts::login(QString(3, QLatin1Char('n')), QString(29, QLatin1Char('k')) + QStringLiteral("\U0001F600") + QString(10, QLatin1Char('k')))
            << QString(3, QLatin1Char('n')) + QLatin1Char('(') + QString(29, QLatin1Char('k')) + QStringLiteral("...) 님이 로그인 하셨습니다.");
        // Login nicknames are decoded the same way as memo nicknames.
        QTest::newRow("wire blanks in a nick") << PopupTexts::login(QStringLiteral("a"), QStringLiteral("b%20c"))
                                               << QStringLiteral("a(b c) 님이 로그인 하셨습니다.");
    }

    void cutsNeverSplitWhatTheyCut()
    {
        QFETCH(QString, popup);
        QFETCH(QString, text);
        QCOMPARE(popup, text);
        // No '%' may remain, so no escape is left half decoded.
        QVERIFY(!popup.contains(QLatin1Char('%')));
        // The emptiness check guards at(); a high surrogate in last place would mean a cut had
        // split a pair.
        QVERIFY(!popup.isEmpty() && !popup.at(popup.size() - 1).isHighSurrogate());
    }

    void peerTextIsCapped()
    {
        // 100000 characters, far above the cap.
        const QString huge(100000, QLatin1Char('x'));
        QCOMPARE(PopupTexts::decode(huge).size(), PopupTexts::MaxPeerText);
        // Each builder caps its peer fields, so even with every argument huge the whole popup
        // stays below twice MaxPeerText.
        QVERIFY(PopupTexts::memoArrived(huge, huge).size() < 2 * PopupTexts::MaxPeerText);
        QVERIFY(PopupTexts::login(huge, huge).size() < 2 * PopupTexts::MaxPeerText);
        QVERIFY(PopupTexts::chat(true, huge, huge, huge).size() < 2 * PopupTexts::MaxPeerText);
        QCOMPARE(PopupTexts::cut(QStringLiteral("abc"), 3), QStringLiteral("abc"));
        // cut() keeps exactly n characters and appends "..." only when something was dropped:
        // "abc" at 3 is unchanged, "abcd" becomes "abc...".
        QCOMPARE(PopupTexts::cut(QStringLiteral("abcd"), 3), QStringLiteral("abc..."));
    }
};

// A core application without widgets is enough; the .moc include is required because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(PopupTextsTest)

#include "popuptextstest.moc"
