#!/usr/bin/env bash
# Packs this build tree with CPack, takes the package apart with dpkg-deb -x into a temporary root
# (nothing is installed on the machine), and starts its programs from there: halvio --version, and
# the player headless with an empty home, opening the packaged demo lecture.
set -euo pipefail
build=$HALVIO_BUILD_DIR
source "$(dirname "$0")/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"
  exit 1
}
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made ${#debs[@]} packages"; exit 1; }
deb=${debs[0]}

# Depends comes from the libraries the programs link; libkob is inside the package.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6webenginewidgets6 libsdl2 libsodium; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q libkob <<<"$depends" && fail "Depends names the package's own libkob: $depends"
# The maintainer scripts refresh the desktop's databases.
dpkg-deb -e "$deb" "$tmp/control"
for script in postinst postrm; do
  [ -x "$tmp/control/$script" ] || fail "$script is missing or not executable"
  for tool in update-desktop-database update-mime-database; do
    grep -q "$tool" "$tmp/control/$script" || fail "$script does not run $tool"
  done
  sh -n "$tmp/control/$script" || fail "$script is not a valid shell script"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/HalvioPlayer" ] || fail "the package holds no /usr/bin/HalvioPlayer"
[ -f "$root/usr/share/applications/org.halvio.HalvioPlayer.desktop" ] || fail "no desktop entry"
ldd "$root/usr/bin/HalvioPlayer" | grep -q "libkob.so.1 => $root/" || fail "the unpacked player does not load its own libkob"

cd "$tmp"

version=$("${user_env[@]}" "$root/usr/bin/halvio" --version) || fail "halvio --version failed"
[ "$version" = "halvio $(dpkg-deb -f "$deb" Version)" ] || fail "halvio --version said '$version'"

code=0
"${user_env[@]}" timeout 120 "$root/usr/bin/HalvioPlayer" --trace "$tmp/trace.jsonl" --exit-after-ms 4000 \
  "$root/usr/share/halvio/demo.KOB" || code=$?
[ "$code" -eq 0 ] || fail "the unpacked player ended with status $code"
grep -qE '"event": ?"open"' "$tmp/trace.jsonl" || fail "the unpacked player opened no lecture"
grep -qE '"event": ?"close"' "$tmp/trace.jsonl" || fail "the unpacked player did not close normally"
exit $status
