#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 KZemvik developers
# SPDX-License-Identifier: GPL-2.0-or-later
# Synthesises the event sounds KZemvik ships into data/sound/ with sox (Debian package "sox").
# Every sound is made here from sine and pluck tones; nothing is sampled. The .wav files are
# committed, so building the program never runs this script. Run it again after changing a tune.
set -euo pipefail
cd "$(dirname "$0")/../sound"
command -v sox >/dev/null || { echo "make_sounds.sh needs sox (apt-get install sox)" >&2; exit 1; }

rate=22050
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tone FILE START DURATION VOICE NOTE [GAIN]: one note at START seconds, shaped so it neither
# clicks nor rings on. VOICE is a sox synth type (sine, pluck, triangle).
tone() {
    local file=$1 start=$2 length=$3 voice=$4 note=$5 gain=${6:--6}
    sox -R -q -n -r "$rate" -c 1 -b 16 "$file" synth "$length" "$voice" "$note" \
        fade q 0.012 "$length" "$(awk "BEGIN{print $length*0.7}")" gain "$gain" pad "$start" 0
}

# tune NAME NOTE...: mixes the notes (each "start:length:voice:note[:gain]") into NAME.wav.
tune() {
    local name=$1
    shift
    local parts=() i=0
    for entry in "$@"; do
        IFS=: read -r start length voice note gain <<<"$entry"
        tone "$tmp/$name-$i.wav" "$start" "$length" "$voice" "$note" "${gain:--6}"
        parts+=("$tmp/$name-$i.wav")
        i=$((i + 1))
    done
    if [ ${#parts[@]} -gt 1 ]; then
        sox -R -q -m "${parts[@]}" "$tmp/$name-mix.wav"
    else
        cp "${parts[0]}" "$tmp/$name-mix.wav"
    fi
    # A little room with a short tail, a soft end, the same loudness for every event; no dither,
    # so a rerun writes the same files.
    local length
    length=$(awk "BEGIN{print $(soxi -D "$tmp/$name-mix.wav") + 0.12}")
    sox -R -q -D "$tmp/$name-mix.wav" -r "$rate" -c 1 -b 16 "$name.wav" pad 0 0.12 reverb 18 50 40 norm -6 fade q 0 "$length" 0.1
    echo "$name.wav: $(soxi -D "$name.wav") s"
}

# A buddy signed in: two rising notes, a friendly "hello".
tune buddy_login 0:0.28:sine:E5 0.11:0.38:sine:A5
# A memo arrived: a plucked three-note figure, like paper landing.
tune recv_memo 0:0.25:pluck:C6 0.09:0.25:pluck:E6 0.18:0.4:pluck:G6
# A transfer is complete: a falling fourth that resolves, with a soft bell on top.
tune trans_comp 0:0.22:triangle:G5 0.13:0.5:triangle:C5 0.13:0.5:sine:C6:-14
# The user signed in: a bright major arpeggio.
tune login 0:0.2:sine:C5 0.08:0.2:sine:E5 0.16:0.2:sine:G5 0.24:0.45:sine:C6
# A chat message: two short plucks, quick and light.
tune recv_chat 0:0.12:pluck:A5 0.09:0.2:pluck:D6
# News on a buddy's personal page: a high sparkle.
tune minikivra 0:0.14:sine:E6:-9 0.06:0.14:sine:G#6:-9 0.12:0.14:sine:B6:-9 0.18:0.35:sine:E7:-12
