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
  # Mono WMA crashes the encoder, so the sound is stereo.
  sox "$work/raw$n.wav" -r 44100 -c 2 -b 16 -e signed-integer "$work/part$n.wav" \
    pad 0 "${BASH_REMATCH[1]}" trim 0 "${BASH_REMATCH[1]}"
  parts+=("$work/part$n.wav")
  total=$((total + BASH_REMATCH[1]))
done < "$narration"
if [ "$total" -ne "$seconds" ]; then
  echo "make_video.sh: the narration lasts $total s, the video $seconds s" >&2
  exit 1
fi
sox "${parts[@]}" "$work/sound.wav"

mkdir "$work/frames"
"$painter" frames "$lecture" "$seconds" "$fps" "$work/frames"

gst-launch-1.0 -q -e \
  multifilesrc location="$work/frames/frame%04d.png" caps="image/png,framerate=$fps/1" \
  ! pngdec ! videoconvert ! video/x-raw,format=I420 ! avenc_wmv2 bitrate=1000000 ! queue ! mux. \
  filesrc location="$work/sound.wav" ! wavparse ! audioconvert ! audio/x-raw,rate=44100,channels=2 \
  ! avenc_wmav2 bitrate=64000 ! queue ! asfmux name=mux ! filesink location="$out.part"
mv "$out.part" "$out"
