// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace TestUtil
{
//! Path of the local service executable built with the tests.
QString localServicePath();
//! Resident memory of process pid in KiB, read from /proc; 0 when it cannot be read.
long residentKiB(qint64 pid);
//! Every row a query returns from an SQLite file, opened read-only, columns joined with "|".
QStringList queryRows(const QString &file, const char *sql);
}
