// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "emoticontable.h"
#include "popuptext.h"

#include <QTest>

// Checks PopupText's static text helpers on plain strings; no window is created, which is why the
// test runs under QTEST_GUILESS_MAIN.
class PopupTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void memoArrived_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("text");
        QTest::newRow("short nick") << "홍길동" << "길동이" << "홍길동(길동이) 님으로부터 쪽지가 도착했습니다.";
        // Ten characters is the longest nickname shown whole; the next row adds an eleventh and
        // gets the first ten plus "...".
        QTest::newRow("ten characters stay") << "A" << "0123456789" << "A(0123456789) 님으로부터 쪽지가 도착했습니다.";
        QTest::newRow("eleven are cut") << "A" << "0123456789X" << "A(0123456789...) 님으로부터 쪽지가 도착했습니다.";
        // A nickname of "%00" counts as none, so the name is shown in its place.
        QTest::newRow("no nickname") << "홍길동" << "%00" << "홍길동(홍길동) 님으로부터 쪽지가 도착했습니다.";
        // "%20" from the wire is decoded to a blank before the sentence is built.
        QTest::newRow("wire blanks") << "A" << "hi%20there" << "A(hi there) 님으로부터 쪽지가 도착했습니다.";
        // An emoji sits across the cut: it is dropped whole, never halved.
        QTest::newRow("surrogate pair at the cut") << "A" << QStringLiteral("012345678\U0001F600Z") << "A(012345678...) 님으로부터 쪽지가 도착했습니다.";
    }

    void memoArrived()
    {
        QFETCH(QString, name);
        QFETCH(QString, nick);
        QTEST(PopupText::memoArrived(name, nick), "text");
    }

    void memoCount()
    {
        QCOMPARE(PopupText::memoCount(3), QStringLiteral("새로운 쪽지가 3개 도착했습니다."));
        // A negative count is shown as 0.
        QCOMPARE(PopupText::memoCount(-1), QStringLiteral("새로운 쪽지가 0개 도착했습니다."));
    }

    void richTextIsEscaped_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("rich");
        QTest::newRow("markup") << "<b>x</b> & <img src=/etc/passwd>" << "&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=/etc/passwd&gt;";
        // A newline becomes a <br> line break.
        QTest::newRow("line break") << "a\nb" << "a<br>b";
        // Percent escapes are not decoded here: the sign itself becomes the numeric entity &#37;,
        // so "%0A" stays literal text rather than a line break.
        QTest::newRow("percent stays literal") << "100%0A" << "100&#37;0A";
    }

    void richTextIsEscaped()
    {
        QFETCH(QString, plain);
        QTEST(PopupText::richText(plain), "rich");
    }

    void emoticonsBecomePictures()
    {
        // Loads the emoticon set from the test data folder; the count check keeps the next
        // assertion from passing against an empty table.
        const EmoticonTable table(QStringLiteral(KZEMVIK_TEST_DATA_DIR "/emoticons"));
        QVERIFY(table.count() > 0);
        const QString rich = PopupText::richText(QStringLiteral("<hi> /윙크/"), &table);
        // Peer markup is still escaped, while a known emoticon code after it turns into an image
        // tag.
        QVERIFY2(rich.startsWith(QStringLiteral("&lt;hi&gt; <IMG src=")), qPrintable(rich));
    }

    void peerTextIsCapped()
    {
        const QString huge(100000, QLatin1Char('x'));
        // An input of 100000 characters comes back from decode at exactly MaxPeerText.
        QCOMPARE(PopupText::decode(huge).size(), PopupText::MaxPeerText);
        // Name and nickname are each capped, so the whole sentence stays below twice the cap.
        QVERIFY(PopupText::memoArrived(huge, huge).size() < 2 * PopupText::MaxPeerText);
        QCOMPARE(PopupText::cut(QStringLiteral("abc"), 3), QStringLiteral("abc"));
        // Text longer than the limit keeps the first three characters and gains "..."; text of
        // exactly the limit is left as is.
        QCOMPARE(PopupText::cut(QStringLiteral("abcd"), 3), QStringLiteral("abc..."));
    }
};

QTEST_GUILESS_MAIN(PopupTextTest)

#include "popuptexttest.moc"
