// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "localservice.h"
#include "servicestore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace
{
// Prints the message to standard error after the program's name and returns 1, so that every error
// path in main can end with return fail(...) as its exit status.
int fail(const QString &message)
{
    std::fprintf(stderr, "zemvik-localservice: %s\n", message.toUtf8().constData());
    return 1;
}

// Leaves *port at its default and returns true when the option is absent; a value that is not an
// unsigned number, or is above 65535, returns false and leaves *port alone. For example, "70000"
// fails and "0" passes.
bool parsePort(const QCommandLineParser &parser, const QString &name, quint16 *port)
{
    if (!parser.isSet(name)) {
        return true;
    }
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535) {
        return false;
    }
    *port = quint16(value);
    return true;
}

// Opens the store without starting any listener, runs one command on it and returns the exit
// status. The caller only calls it with at least one argument, so first() is always valid.
int runCommand(const QString &dataDirectory, const QStringList &args)
{
    ServiceStore store;
    QString error;
    if (!LocalService::openStore(store, dataDirectory, &error)) {
        return fail(error);
    }
    const QString &command = args.first();
    if (command == QLatin1String("add-account")) {
        // The count includes the command word itself: "add-account ID PASSWORD NAME" is 4
        // arguments, and 5 with NICK. args.value(4) gives an empty string when NICK is left out.
        if (args.size() < 4 || args.size() > 5) {
            return fail(QStringLiteral("usage: add-account ID PASSWORD NAME [NICK]"));
        }
        if (!store.addAccount(args.at(1), args.at(2), args.at(3), args.value(4))) {
            return fail(store.errorString());
        }
        return 0;
    }
    if (command == QLatin1String("add-buddy")) {
        // As with add-account, the count includes the command word; a missing GROUP_NAME reaches
        // linkBuddies as an empty string through value(3).
        if (args.size() < 3 || args.size() > 4) {
            return fail(QStringLiteral("usage: add-buddy ID BUDDY_ID [GROUP_NAME]"));
        }
        if (!store.linkBuddies(args.at(1), args.at(2), args.value(3))) {
            return fail(store.errorString());
        }
        return 0;
    }
    return fail(QStringLiteral("unknown command \"%1\" (add-account, add-buddy)").arg(command));
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zemvik-localservice"));
    QCoreApplication::setOrganizationName(QStringLiteral("kzemvik"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The bundled local Zemvik service."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("data"), QStringLiteral("Directory of the service's database."), QStringLiteral("DIR")},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ADDRESS")},
        {QStringLiteral("dispatch-port"), QStringLiteral("Port of the dispatch server (default 5004, 0 picks a free one)."), QStringLiteral("N")},
        {QStringLiteral("web-port"), QStringLiteral("Port of the web pages (default 5080, 0 picks a free one)."), QStringLiteral("N")},
        {QStringLiteral("no-bots"), QStringLiteral("Do not keep the scripted demo buddies signed in.")},
        {QStringLiteral("memo-push-delay"),
         QStringLiteral("Milliseconds kept memos wait for the memo page after a sign-in before they are pushed (default 10000)."),
         QStringLiteral("MS")},
        {QStringLiteral("watch-stdin"), QStringLiteral("Exit when standard input is closed (for a parent that may die first).")},
        {QStringLiteral("keepalive-ms"),
         QStringLiteral("Silence after which a signed-in client is asked whether it is there (default 60000)."),
         QStringLiteral("N")},
        {QStringLiteral("limit"),
         QStringLiteral("Changes one bound put on peers (repeatable): %1.").arg(ServiceLimits::names().join(QStringLiteral(", "))),
         QStringLiteral("NAME=VALUE")},
    });
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("add-account ID PASSWORD NAME [NICK] | add-buddy ID BUDDY_ID [GROUP_NAME]; none: run the service."));
    // process() ends the program for --help and for unknown options, so every option below was
    // accepted by the parser.
    parser.process(app);

    LocalService::Options options;
    // The directory is resolved before the command check, so an administrative command and the
    // running service work on the same store.
    if (parser.isSet(QStringLiteral("data"))) {
        options.dataDirectory = parser.value(QStringLiteral("data"));
    } else {
        options.dataDirectory = LocalService::defaultDataDirectory();
    }
    if (parser.isSet(QStringLiteral("listen"))) {
        // Only a literal address parses; a host name such as "localhost" gives a null QHostAddress
        // and is refused.
        options.address = QHostAddress(parser.value(QStringLiteral("listen")));
        if (options.address.isNull()) {
            return fail(QStringLiteral("\"%1\" is not an IP address").arg(parser.value(QStringLiteral("listen"))));
        }
    }
    // Both ports share one message; the dispatch port is checked first, so a bad web port is only
    // reported when the dispatch port is fine.
    if (!parsePort(parser, QStringLiteral("dispatch-port"), &options.dispatchPort) || !parsePort(parser, QStringLiteral("web-port"), &options.webPort)) {
        return fail(QStringLiteral("a port is a number from 0 to 65535"));
    }
    options.bots = !parser.isSet(QStringLiteral("no-bots"));
    if (parser.isSet(QStringLiteral("keepalive-ms"))) {
        bool ok = false;
        options.keepAliveMs = parser.value(QStringLiteral("keepalive-ms")).toInt(&ok);
        // Refuses text that is not a whole number and anything below 100, so "50" or "1s" stops
        // the program.
        if (!ok || options.keepAliveMs < 100) {
            return fail(QStringLiteral("the keep-alive is a number of milliseconds, at least 100"));
        }
    }
    if (parser.isSet(QStringLiteral("memo-push-delay"))) {
        bool ok = false;
        options.memoPushDelayMs = parser.value(QStringLiteral("memo-push-delay")).toInt(&ok);
        // Zero is allowed and means kept memos are pushed as soon as the list has been sent.
        if (!ok || options.memoPushDelayMs < 0) {
            return fail(QStringLiteral("--memo-push-delay takes milliseconds"));
        }
    }
    const QStringList limits = parser.values(QStringLiteral("limit"));
    // Each NAME=VALUE goes to ServiceLimits::set in the order given; the first one it rejects
    // stops the program with its error.
    for (const QString &assignment : limits) {
        QString error;
        if (!options.limits.set(assignment, &error)) {
            return fail(error);
        }
    }

    const QStringList args = parser.positionalArguments();
    // Any positional argument makes this run a one-off command: the service is never started.
    if (!args.isEmpty()) {
        return runCommand(options.dataDirectory, args);
    }

    LocalService service;
    // Each listener is printed as "role HOST:PORT" and flushed at once, so a parent reading
    // through a pipe sees the line without waiting for the stdio buffer.
    QObject::connect(&service, &LocalService::listening, &service, [](const QString &role, const QString &hostPort) {
        std::printf("%s %s\n", qPrintable(role), qPrintable(hostPort));
        std::fflush(stdout);
    });
    if (!service.start(options)) {
        return fail(service.errorString());
    }
    if (parser.isSet(QStringLiteral("watch-stdin"))) {
        // The notifier is parented to the service, so it is destroyed with it. Whatever is read is
        // thrown away; only end of input or a read error matters.
        auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &service);
        QObject::connect(notifier, &QSocketNotifier::activated, &service, [notifier] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n <= 0) {
                // The notifier is disabled before quitting so that a closed descriptor, which
                // stays readable, cannot fire again while the loop winds down.
                notifier->setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }
    return app.exec();
}
