#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 KZemvik developers
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every tracked C++ file is formatted by .clang-format (KDE style); --fix formats them.
# Only files under version control are read: build trees and generated sources (moc, uic, D-Bus
# adaptors) never are.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
    echo "clang-format not found (Debian: apt-get install clang-format-14)" >&2
    exit 2
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp' \
    | grep -vE '(^|/)(moc_|ui_|qrc_)|_autogen/|adaptor\.(h|cpp)$' || true)
if [ ${#files[@]} -eq 0 ]; then
    echo "no C++ files tracked" >&2
    exit 2
fi

if [ "${1:-}" = --fix ]; then
    "$formatter" -i --style=file "${files[@]}"
    exit 0
fi

bad=()
for f in "${files[@]}"; do
    if ! "$formatter" --dry-run --Werror --style=file "$f" >/dev/null 2>&1; then
        bad+=("$f")
    fi
done
if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${bad[@]}" >&2
    echo "run: bash scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "${#files[@]} C++ files formatted"
