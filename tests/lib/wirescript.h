// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTcpSocket;

//! Plays a wire fixture: the raw lines some clients send and the lines each must get back, read
//! straight off plain sockets. Nothing of the program's own protocol code is used, so a fault that
//! the service shares with the client cannot hide behind it.
//!
//! A fixture has one step per line ("#" starts a comment):
//!   NAME connect HOST:PORT   open a connection called NAME
//!   NAME> TEXT               NAME writes TEXT and CR LF
//!   NAME< PATTERN            the next line NAME receives matches PATTERN
//!   NAME closed              the server has closed NAME's connection
//!   include FILE             the steps of FILE (next to this one) run here
//! A pattern is compared field by field (single blanks): "{*}" takes any field, "{?x}" takes
//! any field and keeps it as x. "{x}" anywhere in a step stands for the value of x; in a line a
//! client writes, "{len}" is the length in bytes, CR LF included, of the next line it writes (a
//! payload), and keeps that value for the steps after. Once the last step has run, a line nobody
//! expected is a failure too.
class WireScript
{
public:
    WireScript();
    ~WireScript();
    WireScript(const WireScript &) = delete;
    WireScript &operator=(const WireScript &) = delete;

    void setVariable(const QString &name, const QString &value);
    QString variable(const QString &name) const;

    //! Runs the fixture file; false with error() naming the step that failed.
    bool run(const QString &path);
    QString error() const;

private:
    struct Client;
    bool runFile(const QString &path);
    Client *client(const QString &name);
    bool substitute(const QString &text, QString *out);
    bool step(const QString &line);
    bool expect(Client *client, const QString &pattern);
    bool fail(const QString &message);

    std::vector<std::unique_ptr<Client>> m_clients;
    QHash<QString, QString> m_variables;
    QString m_error;
};
