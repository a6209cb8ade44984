// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "linechannel.h"
#include "localservice.h"
#include "sessionclient.h"
#include "sessionserver.h"
#include "signindigest.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <climits>
#include <cstdint>
#include <memory>

//! The local service with its demo data in a temporary directory, for the whole fuzzing run, and
//! session connections without sockets whose lines are fed by hand.
class ServiceFixture
{
public:
    static ServiceFixture &instance()
    {
        static ServiceFixture fixture;
        return fixture;
    }

    static void initialize(int *argc, char ***argv)
    {
        static QCoreApplication app(*argc, *argv);
        QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
        instance();
    }

    LocalService &service()
    {
        return *m_pService;
    }

    //! A connection that has sent nothing yet, or one signed in as the demo user.
    SessionClient *newClient(bool signedIn)
    {
        auto *client = new SessionClient(nullptr, m_pService->sessionServer());
        if (signedIn) {
            const QString id = QStringLiteral("demo@zemvik.example");
            feed(client,
                 QStringLiteral("LSIN 0 %1 %2 MD5 3.871 UTF8\r\n")
                     .arg(id, SignInDigest::digest(QStringLiteral("demo1234"), id, QStringLiteral("zemvik.example")))
                     .toUtf8());
        }
        return client;
    }

    static void feed(SessionClient *client, const QByteArray &bytes)
    {
        if (LineChannel *channel = client->findChild<LineChannel *>()) {
            channel->feed(bytes);
        }
    }

    //! Ends the connection (it signs out) and lets what it left behind run out.
    static void finish(SessionClient *client)
    {
        delete client;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    ServiceFixture()
    {
        m_pService = std::make_unique<LocalService>();
        LocalService::Options options;
        options.dataDirectory = m_dir.path();
        options.dispatchPort = 0;
        options.webPort = 0;
        options.bots = false;
        // Sign-in attempts from one input must not slow the next one down.
        options.limits.accountFreeFailures = INT_MAX / 2;
        if (!m_dir.isValid() || !m_pService->start(options)) {
            qFatal("the service does not start: %s", qPrintable(m_pService->errorString()));
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalService> m_pService;
};

//! The fuzzed bytes as the payload of a signed-in member's command: line is the command line
//! without its last field, the payload's length.
inline int fuzzPayloadOf(const char *line, const uint8_t *data, size_t size)
{
    ServiceFixture &fixture = ServiceFixture::instance();
    SessionClient *client = fixture.newClient(true);
    const QByteArray payload(reinterpret_cast<const char *>(data), int(size));
    ServiceFixture::feed(client, QByteArray(line) + ' ' + QByteArray::number(payload.size()) + "\r\n" + payload + "PONG 6\r\n");
    ServiceFixture::finish(client);
    return 0;
}
