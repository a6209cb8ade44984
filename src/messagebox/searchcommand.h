// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QStringList>

class QTextStream;

//! The viewer's command line for scripts: "--search TEXT [--db DIR]" prints one line per match
//! ("kind uuid date sender", oldest first) and needs no display.
namespace SearchCommand
{
//! True when the arguments ask for a search (so no window is made).
bool wanted(const QStringList &arguments);
//! Runs the search; 0 on success, 1 (with a message on err) when a store is missing or damaged,
//! 2 for bad arguments.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);
}
