#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks the installed tree, and plays the demo
# lecture with the installed player as a new user would start it: an empty home, empty XDG folders
# and no registration beforehand. The player must show no message box on the way but the quiz's.
# HALVIO_INSTALL_TEST_PREREGISTER=1 registers first (HalvioPlayer --register), as an installer
# would, to check the rest where a first start cannot register itself.
set -euo pipefail
build=$HALVIO_BUILD_DIR
source "$(dirname "$0")/common.sh"
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")

expected=(
  bin/HalvioPlayer bin/halvio bin/upkeeper
  "$libdir/libkob.so.1" "$libdir/libkob_dlg.so.1" "$libdir/libhalvio_platform_core.so.1"
  share/halvio/player.jpg share/halvio/demo.KOB share/halvio/video_demo.KOB
  share/applications/org.halvio.HalvioPlayer.desktop
  share/mime/packages/halvio-lecture.xml
  share/icons/hicolor/scalable/apps/org.halvio.HalvioPlayer.svg
  share/icons/hicolor/scalable/mimetypes/application-x-halvio-lecture.svg
  share/metainfo/org.halvio.HalvioPlayer.metainfo.xml
  share/man/man1/HalvioPlayer.1.gz share/man/man1/halvio.1.gz share/man/man1/upkeeper.1.gz
  share/bash-completion/completions/halvio
)
[ -d "$build/ruffle-npm/node_modules/@ruffle-rs/ruffle" ] && expected+=(share/halvio/ruffle/ruffle.js)
[ -f "$HALVIO_SOURCE_DIR/data/halvio.thumbnailer" ] && expected+=(share/thumbnailers/halvio.thumbnailer)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for p in HalvioPlayer halvio upkeeper; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done
# Only the usual folders, and nothing that points back into the build tree.
extra=$(cd "$prefix" && ls -A | grep -vxE 'bin|lib|lib64|share' || true)
[ -z "$extra" ] || fail "unexpected top-level entries: $extra"
for f in "$prefix"/bin/* "$prefix/$libdir"/*.so.*; do
  runpath=$(readelf -d "$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  case "$runpath" in
    *"$build"*) fail "$f still looks for libraries in the build tree: $runpath" ;;
  esac
done
kob=$(ldd "$prefix/bin/halvio" | sed -n 's/.*libkob\.so\.1 => \([^ ]*\).*/\1/p')
[ -n "$kob" ] && [ "$(readlink -f "$kob")" = "$(readlink -f "$prefix/$libdir/libkob.so.1")" ] ||
  fail "the installed halvio loads libkob from '$kob'"

cd "$tmp"

version=$("${user_env[@]}" "$prefix/bin/halvio" --version 2>"$tmp/err") || fail "halvio --version failed"
[[ $version == "halvio "[0-9]* ]] || fail "halvio --version said '$version'"
[ ! -s "$tmp/err" ] || fail "halvio --version wrote on stderr: $(cat "$tmp/err")"

if [ "${HALVIO_INSTALL_TEST_PREREGISTER:-0}" = 1 ]; then
  "${user_env[@]}" "$prefix/bin/HalvioPlayer" --register >/dev/null || fail "HalvioPlayer --register failed"
fi
trace=$tmp/trace.jsonl
code=0
"${user_env[@]}" timeout 400 "$prefix/bin/HalvioPlayer" --trace "$trace" --exit-at-end --exit-after-ms 300000 \
  "$prefix/share/halvio/demo.KOB" || code=$?
[ "$code" -eq 0 ] || fail "the installed player ended with status $code"
grep -qE '"event": ?"open"' "$trace" || fail "the trace shows no open"
grep -qE '"event": ?"end"' "$trace" || fail "the demo did not play to its end"
# The demo's quiz is answered wrong first: its own boxes (wrong answer, explanation) belong to the
# lecture. Any other box is a fault of the installation.
others=$(grep -E '"event": ?"message"' "$trace" | grep -vE '"caption": ?"(오답|해설)"' || true)
[ -z "$others" ] || fail "the player showed message boxes: $others"
grep -qE '"caption": ?"해설"' "$trace" || fail "the quiz was not answered"

# Registering writes the user's desktop entry naming the installed program.
"${user_env[@]}" "$prefix/bin/HalvioPlayer" --register >/dev/null || fail "HalvioPlayer --register failed"
entry=$home/.local/share/applications/org.halvio.HalvioPlayer.desktop
grep -qxF "Exec=$prefix/bin/HalvioPlayer %f" "$entry" || fail "the user's desktop entry does not name $prefix/bin"
[ -f "$home/.local/share/mime/packages/halvio-lecture.xml" ] || fail "the user's MIME type is missing"

exit $status
