#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 KZemvik developers
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds, starts the bundled local service and the client signed in
# to the demo account. State lives under ./.demo so your own settings are left alone.
# KZEMVIK_DEMO_USER=minjun runs a second client signed in as that demo buddy (password demo1234),
# with a home of its own, beside the first one and its service.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
bash scripts/deps.sh

build=${KZEMVIK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKZEMVIK_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX="$top/.demo/usr"
cmake --build "$build" -j "$(nproc)"
cmake --install "$build" >/dev/null

demo=$top/.demo
user=${KZEMVIK_DEMO_USER:-demo}
mkdir -p "$demo/config" "$demo/data" "$demo/service"
export XDG_CONFIG_HOME=$demo/config
export XDG_DATA_HOME=$demo/data
export XDG_DATA_DIRS=$demo/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
if [ "$user" != demo ]; then
    # Another member: settings, local data and the one-client lock of its own.
    state=$demo/users/$user
    mkdir -p "$state/config" "$state/data" "$state/home"
    export XDG_CONFIG_HOME=$state/config XDG_DATA_HOME=$state/data HOME=$state/home
    unset DBUS_SESSION_BUS_ADDRESS
fi

# Sign in automatically to the demo account of the local service.
rc=$XDG_CONFIG_HOME/kzemvikrc
if [ ! -f "$rc" ]; then
    umask 077
    cat > "$rc" <<RC
[Login]
AutoLogin=true
Domain=zemvik.example
ID=$user
Password=demo1234
RC
fi

if (exec 3<>/dev/tcp/127.0.0.1/5004) 2>/dev/null; then
    echo "Local service: already running on 127.0.0.1:5004"
else
    "$build/bin/zemvik-localservice" --data "$demo/service" > "$demo/service.log" 2>&1 &
    service=$!
    trap 'kill $service 2>/dev/null || true' EXIT
    for _ in $(seq 50); do grep -q '^web ' "$demo/service.log" 2>/dev/null && break; sleep 0.1; done
    echo "Local service: $(tr '\n' ' ' < "$demo/service.log")"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running the client under Xvfb (screen :99)."
    exec_prefix=(xvfb-run -a -s '-screen 0 1280x900x24')
else
    exec_prefix=()
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec_prefix+=(dbus-run-session --)
fi
"${exec_prefix[@]}" "$build/bin/kzemvik" "$@"
