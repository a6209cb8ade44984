// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "messagerenderer.h"

#include <QTest>

class MessageRendererTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a message source, a stored body, an optional highlight query, fragments the
    // rendered HTML must contain and fragments it must not; render() checks both lists by plain
    // substring search, so the fragments only need to be unique enough to prove the point.
    void render_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("absent");
        // Opening tag the expected HTML uses around every highlighted hit; rows compare against it
        // verbatim, so a change to the highlight colours has to be mirrored here.
        const QString mark = QStringLiteral("<span style=\"background-color:#ffe04b; color:#000000;\">");
        QTest::newRow("memo markup stays text") << int(MessageSource::Inbox) << QStringLiteral("<b>hi</b> & <img src=x>") << QString()
                                                << QStringList{QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &amp; &lt;img src=x&gt;")}
                                                << QStringList{QStringLiteral("<b>hi"), QStringLiteral("<img src=x")};
        // Memo newlines become <br>, and each occurrence of the query is wrapped in the span while
        // the angle brackets around the second one are still escaped.
        QTest::newRow("memo lines and highlight") << int(MessageSource::Outbox) << QStringLiteral("회의는\n<회의>") << QStringLiteral("회의")
                                                  << QStringList{mark + QStringLiteral("회의</span>는<br>&lt;") + mark + QStringLiteral("회의</span>&gt;")}
                                                  << QStringList{};
        // The query "<B>" matches "<b>" in the body regardless of ASCII case, and the highlighted
        // text is itself escaped inside the span, so no raw "<b>c" reaches the output.
        QTest::newRow("highlighted markup is escaped too") << int(MessageSource::Inbox) << QStringLiteral("a<b>c") << QStringLiteral("<B>")
                                                           << QStringList{mark + QStringLiteral("&lt;b&gt;</span>")} << QStringList{QStringLiteral("<b>c")};
        // In chat bodies the blanks around the parenthesised nickname are dropped from speaker
        // lines, entity text already stored stays single-escaped (no "&amp;lt;"), and "%0A" inside
        // a line turns into <br>.
        QTest::newRow("conversation as in the chat window")
            << int(MessageSource::Chat) << QStringLiteral("김민수 ( 민수 ) 님의 말 :\n안녕 &lt;b&gt;\nkim@zemvik.example 님의 말 :\n네%0A둘째 줄\n")
            << QString()
            << QStringList{QStringLiteral("김민수(민수)님의 말 :</p>"),
                           QStringLiteral(">안녕 &lt;b&gt;</p>"),
                           QStringLiteral("kim@zemvik.example 님의 말 :</p>"),
                           QStringLiteral(">네<br>둘째 줄</p>")}
            << QStringList{QStringLiteral("&amp;lt;"), QStringLiteral("<b>\n")};
        // An img tag stored inside a speaker name is removed from the output altogether, and the
        // blanks around the nickname collapse as in the plain case.
        QTest::newRow("stored picture tag in a name is not trusted")
            << int(MessageSource::Chat) << QStringLiteral("김<IMG src=\"/etc/passwd\" width=16 height=16 />  ( x ) 님의 말 :\nhi\n") << QString()
            << QStringList{QStringLiteral("김(x)님의 말 :")} << QStringList{QStringLiteral("/etc/passwd")};
    }

    void render()
    {
        QFETCH(int, source);
        QFETCH(QString, body);
        QFETCH(QString, query);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, absent);
        const MessageRenderer renderer(QStringLiteral(KZEMVIK_TEST_EMOTICONS));
        MessageSummary summary;
        summary.key.source = MessageSource(source);
        summary.sender = QStringLiteral("kim@zemvik.example");
        summary.recipients = QStringLiteral("<lee>");
        summary.date = QStringLiteral("20260501090000");
        const QString html = renderer.html(
            summary,
            body,
            [](const QString &ids) {
                return ids;
            },
            query);
        for (const QString &part : contains) {
            QVERIFY2(html.contains(part), qPrintable(html));
        }
        for (const QString &part : absent) {
            QVERIFY2(!html.contains(part), qPrintable(html));
        }
        // Header fields every row shares: the recipients value with angle brackets must come out
        // escaped, and the fourteen-digit date string is shown as year-month-day and
        // hours:minutes.
        QVERIFY(html.contains(QStringLiteral("&lt;lee&gt;")));
        QVERIFY(html.contains(QStringLiteral("2026-05-01 09:00")));
    }
};

QTEST_GUILESS_MAIN(MessageRendererTest)
#include "messagerenderertest.moc"
