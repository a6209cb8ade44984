// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikbuffer.h"
#include "commandline.h"

#include <QBuffer>
#include <QTest>

#include <memory>

// Cutting frames out of the buffer is tested through the line channel; here the buffer itself.
class KZemvikBufferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findNewline_data();
    void findNewline();
    void outOfRangeChangesNothing();
    void readFromDevice();
    void heldBytesStayPut();
    void escaping_data();
    void escaping();
};

// Chunks are added one after another; the first line end is looked for after each of them.
void KZemvikBufferTest::findNewline_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("found");
    QTest::newRow("CR at the end waits for LF") << QList<QByteArray>{"ab\r", "\n"} << QList<int>{-1, 2};
    QTest::newRow("lone CR inside") << QList<QByteArray>{"a\rb\r\n"} << QList<int>{3};
    QTest::newRow("LF alone") << QList<QByteArray>{"ab\n", "c\r\n"} << QList<int>{-1, 4};
    QTest::newRow("scan goes on where it stopped") << QList<QByteArray>{"abc", "def", "\r\nx\r\n"} << QList<int>{-1, -1, 6};
}

void KZemvikBufferTest::findNewline()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, found);
    KZemvikBuffer buffer;
    QList<int> got;
    for (const QByteArray &chunk : chunks) {
        buffer.add(chunk);
        got << buffer.findNewline();
    }
    QCOMPARE(got, found);
}

void KZemvikBufferTest::outOfRangeChangesNothing()
{
    KZemvikBuffer buffer;
    buffer.add("PING 0\r\nrest");
    QVERIFY(!buffer.remove(13));
    QVERIFY(!buffer.remove(-1));
    QCOMPARE(buffer.length(), 12);
    QVERIFY(buffer.left(13).isEmpty());
    QVERIFY(buffer.mid(10, 3).isEmpty());
    QCOMPARE(buffer.left(4), QByteArray("PING"));
    QVERIFY(buffer.remove(8));
    QCOMPARE(buffer.left(buffer.length()), QByteArray("rest"));
    QCOMPARE(buffer.findNewline(), -1);
}

void KZemvikBufferTest::readFromDevice()
{
    QByteArray source("0123456789");
    QBuffer device(&source);
    QVERIFY(device.open(QIODevice::ReadOnly));
    KZemvikBuffer buffer;
    buffer.add("ab");
    QCOMPARE(buffer.readFrom(&device, 4), qint64(4));
    QVERIFY(buffer.remove(3));
    QCOMPARE(buffer.readFrom(&device, 100), qint64(6));
    QCOMPARE(buffer.readFrom(&device, 100), qint64(0));
    QCOMPARE(buffer.left(buffer.length()), QByteArray("123456789"));
}

void KZemvikBufferTest::heldBytesStayPut()
{
    // A consumer keeps a block where it arrived; whatever the buffer does next (consume, add far
    // more than it holds, read again) never writes over it. Once let go, the room is used again.
    KZemvikBuffer buffer;
    buffer.add(QByteArray(100, 'a'));
    buffer.remove(90);
    std::shared_ptr<const char> owner = buffer.owner();
    const char *held = buffer.constData();
    QVERIFY(owner && held);
    buffer.remove(10);
    for (int i = 0; i < 50; ++i) {
        buffer.add(QByteArray(3000, char('b' + i % 20)));
        buffer.remove(buffer.length() - 7);
    }
    QCOMPARE(QByteArray(held, 10), QByteArray(10, 'a'));
    QCOMPARE(buffer.left(7), QByteArray(7, char('b' + 49 % 20)));
    owner.reset();
    buffer.remove(7);
    const char *start = buffer.constData();
    buffer.add("xy");
    QVERIFY(buffer.constData() == start); // consumed and nobody holds it: the block starts over
    QCOMPARE(buffer.left(2), QByteArray("xy"));
}

void KZemvikBufferTest::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("a%20b");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a%0D%0Ab");
    QTest::newRow("empty") << QString() << QStringLiteral("%00");
    QTest::newRow("percent kept") << QStringLiteral("100%") << QStringLiteral("100%");
}

void KZemvikBufferTest::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(CommandLine::escape(text), escaped);
    QCOMPARE(CommandLine::unescapeField(escaped), text);
    QCOMPARE(CommandLine::split(QStringLiteral("LSIN 0  a")), (QStringList{QStringLiteral("LSIN"), QStringLiteral("0"), QStringLiteral("a")}));
}

QTEST_GUILESS_MAIN(KZemvikBufferTest)
#include "kzemvikbuffertest.moc"
