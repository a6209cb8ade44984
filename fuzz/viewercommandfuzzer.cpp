// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary commands from the message viewer over D-Bus into a signed-in session whose stores
// hold a memo and a conversation.
#include "clientsession.h"
#include "lineframer.h"
#include "sqlitedb.h"
#include "zemvikdpconnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace
{
// Created once in LLVMFuzzerInitialize and shared by every input, so commands see whatever state
// earlier inputs left behind.
ClientSession *s_session = nullptr;

//! The lines a service sends for a sign-in with one buddy.
void signIn(ClientSession *session)
{
    const QByteArray lines =
        "LSIN 0 7001 Kim %00 t5 t6 T8 %00 9 t10 t11 N t13 kim@zemvik.example %00 N N\r\n"
        "GLST 2 1\r\nGLST 2 0 1 G 0 Default Y\r\n"
        "LIST 3 0 1 1101 lee@zemvik.example 1001 Lee %00 a b c d 0 0 %00 %00 N 0\r\n";
    KZemvikBuffer buffer;
    buffer.add(lines);
    // Framed with CONF and CTOC as payload commands; the loop hands each whole frame to the
    // session's connection in order and stops at the first result that is not a frame.
    LineFramer framer({QStringLiteral("CONF"), QStringLiteral("CTOC")});
    LineFramer::Frame frame;
    while (framer.next(buffer, frame) == LineFramer::Result::Frame) {
        session->connection()->handleFrame(frame);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Both variables are set before the application exists, so the session's stores land under a
    // temporary home instead of the user's own data and configuration.
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    static QCoreApplication app(*argc, *argv);
    // QStandardPaths locations include the application name.
    QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    s_session = new ClientSession;
    signIn(s_session);
    // Without stores the seeding is skipped, but every input still goes through the command
    // parsing.
    if (s_session->memoPath().isEmpty()) {
        qWarning("viewercommandfuzzer: the session has no stores; only the parsing is fuzzed");
        return 0;
    }
    SQLiteDB *store = s_session->store();
    // One received memo, one sent memo and one conversation log give the viewer's commands
    // something to find.
    store->storeInboxMemo(QStringLiteral("M1"),
                          QStringLiteral("lee@zemvik.example"),
                          QStringLiteral("kim@zemvik.example"),
                          QStringLiteral("안녕"),
                          QStringLiteral("1"));
    store->insertOutboxMemo(QStringLiteral("kim@zemvik.example"), QStringLiteral("lee@zemvik.example"), QStringLiteral("잘 가"));
    store->insertChatLog(QStringLiteral("lee@zemvik.example;x@y"), QStringLiteral("대화"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Invalid UTF-8 in the input turns into replacement characters before the command is read.
    s_session->viewerCommandReceived(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
