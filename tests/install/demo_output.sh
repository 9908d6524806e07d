#!/usr/bin/env bash
# scripts/demo as a new user starts it on a machine without a display or a sound card (and a shell
# without a runtime folder), with this build tree and a short run of each lecture: the terminal
# shows the demo's own lines and the player's screenshot lines, nothing of the libraries, whose
# messages go to the log file the demo names.
set -euo pipefail
build=$HALVIO_BUILD_DIR
source "$(dirname "$0")/common.sh"

out=$tmp/demo.out
code=0
"${user_env[@]}" env -u DISPLAY -u XDG_RUNTIME_DIR HALVIO_DEMO_BUILD_DIR="$build" HALVIO_DEMO_PREBUILT=1 \
  HALVIO_DEMO_SECONDS=6 bash "$HALVIO_SOURCE_DIR/scripts/demo" >"$out" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "scripts/demo ended with status $code"

allowed=(
  "demo: no display and no sound card; playing .+, the sound into a file; the libraries' messages in (/.+/player\.log)"
  "screenshot: /.+\.png"
  "demo: trace in (/.+\.jsonl), screenshots in /.+"
)
announced=0
traces=0
while IFS= read -r line; do
  if [[ $line =~ ^${allowed[0]}$ ]]; then
    announced=$((announced + 1))
    [ -f "${BASH_REMATCH[1]}" ] || fail "the log the demo names is missing: ${BASH_REMATCH[1]}"
  elif [[ $line =~ ^${allowed[1]}$ ]]; then
    :
  elif [[ $line =~ ^${allowed[2]}$ ]]; then
    traces=$((traces + 1))
    grep -qE '"event": ?"open"' "${BASH_REMATCH[1]}" || fail "no lecture opened: ${BASH_REMATCH[1]}"
  else
    fail "a line that is not the demo's own: $line"
  fi
done <"$out"
# Both lectures, each announced once before it plays and followed by where its trace is.
[ "$announced" -eq 2 ] || fail "$announced lectures announced, not 2"
[ "$traces" -eq 2 ] || fail "$traces traces named, not 2"
[ "$status" -eq 0 ] || cat "$out"
exit $status
