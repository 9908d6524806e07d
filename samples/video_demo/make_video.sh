#!/usr/bin/env bash
# Makes the video demo lecture's recording: 640 x 480 WMV2 video and stereo WMA sound in ASF, as
# recorded lectures are. The picture is painted frame by frame from the lecture's pages; the sound
# is each narration line spoken with espeak-ng's Korean voice, padded to exactly the seconds before
# its "|" ("8|..."), so that the chapters of the sound, of the picture and of the pages agree.
# usage: make_video.sh PAINTER LECTURE.json NARRATION.txt SECONDS OUT.wmv
set -euo pipefail
painter=$1
lecture=$2
narration=$3
seconds=$4
out=$5
fps=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

parts=()
total=0
n=0
while IFS= read -r line || [ -n "$line" ]; do
  [ -n "$line" ] || continue
  if [[ ! "$line" =~ ^([0-9]+)\|(.*)$ ]]; then
    echo "make_video.sh: $narration: a line starts with its seconds and \"|\": $line" >&2
    exit 1
  fi
  n=$((n + 1))
  espeak-ng -v ko -s 150 -w "$work/raw$n.wav" "${BASH_REMATCH[2]}"
  # Mono WMA crashes the encoder, so the sound is stereo. -V1: failures only; the trim ends the
  # pad early on purpose, which sox notes on every line.
  sox -V1 "$work/raw$n.wav" -r 44100 -c 2 -b 16 -e signed-integer "$work/part$n.wav" \
    pad 0 "${BASH_REMATCH[1]}" trim 0 "${BASH_REMATCH[1]}"
  parts+=("$work/part$n.wav")
  total=$((total + BASH_REMATCH[1]))
done < "$narration"
if [ "$total" -ne "$seconds" ]; then
  echo "make_video.sh: the narration lasts $total s, the video $seconds s" >&2
  exit 1
fi
sox -V1 "${parts[@]}" "$work/sound.wav"

mkdir "$work/frames"
"$painter" frames "$lecture" "$seconds" "$fps" "$work/frames"

# ffmpeg writes an ASF file whose sound and picture packets interleave as recorded lectures do.
ffmpeg -loglevel error -nostdin -y -framerate "$fps" -i "$work/frames/frame%04d.png" -i "$work/sound.wav" \
  -c:v wmv2 -b:v 1000k -pix_fmt yuv420p -c:a wmav2 -b:a 64k -ac 2 -ar 44100 -f asf "$out.part"
mv "$out.part" "$out"
