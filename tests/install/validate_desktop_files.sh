#!/usr/bin/env bash
# The desktop entry and the AppStream description pass their validators without a word.
set -euo pipefail
data=$HALVIO_SOURCE_DIR/data
status=0

out=$(desktop-file-validate "$data/org.halvio.HalvioPlayer.desktop" 2>&1) || status=1
if [ -n "$out" ]; then
  echo "desktop-file-validate: $out"
  status=1
fi
# Pedantic notes aside (the fixed id has capitals), nothing may be reported.
if ! out=$(appstreamcli validate --no-net --no-color "$data/org.halvio.HalvioPlayer.metainfo.xml" 2>&1); then
  echo "appstreamcli: $out"
  status=1
fi
if grep -Eq '^(E|W|I):' <<<"$out"; then
  echo "appstreamcli: $out"
  status=1
fi
# The newest release named is this one.
version=$("$HALVIO_BIN_DIR/halvio" --version | sed 's/^halvio //')
first=$(grep -o '<release version="[^"]*"' "$data/org.halvio.HalvioPlayer.metainfo.xml" | head -1)
[ "$first" = "<release version=\"$version\"" ] || { echo "the newest release is $first, not $version"; status=1; }
# The file type definition is well-formed for the MIME database.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/mime/packages"
cp "$data/halvio-lecture.xml" "$tmp/mime/packages/"
if ! out=$(XDG_DATA_HOME=$tmp update-mime-database "$tmp/mime" 2>&1) || [ -n "$out" ]; then
  echo "update-mime-database: $out"
  status=1
fi
grep -q 'application/x-halvio-lecture' "$tmp/mime/types" || { echo "the type is missing from the database"; status=1; }
exit $status
