#!/usr/bin/env bash
# Speaks each line of speech.txt with espeak-ng's Korean voice and makes one 8 kHz, 16-bit mono
# WAV of it, every line padded or cut to exactly its page's length: 15 seconds, or the seconds
# before a "|" at the start of the line ("8|..."), so that each page starts where lecture.json says.
# usage: make_speech.sh speech.txt OUT.wav
set -euo pipefail
text=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=()
n=0
while IFS= read -r line || [ -n "$line" ]; do
  [ -n "$line" ] || continue
  n=$((n + 1))
  seconds=15
  if [[ "$line" =~ ^([0-9]+)\|(.*)$ ]]; then
    seconds=${BASH_REMATCH[1]}
    line=${BASH_REMATCH[2]}
  fi
  espeak-ng -v ko -s 150 -w "$work/raw$n.wav" "$line"
  # -V1: failures only; the trim ends the pad early on purpose, which sox notes on every line.
  sox -V1 "$work/raw$n.wav" -r 8000 -c 1 -b 16 -e signed-integer "$work/part$n.wav" pad 0 "$seconds" trim 0 "$seconds"
  parts+=("$work/part$n.wav")
done < "$text"
sox -V1 "${parts[@]}" -r 8000 -c 1 -b 16 -e signed-integer "$out"
