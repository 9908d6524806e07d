# Sourced by the install tests: a temporary folder removed at exit, failures that let the checks
# go on, and the environment of a new user.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/halvio-install-XXXXXX")
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Installing and packing rewrite the build tree's install_manifest.txt: a real install's list is
# kept.
manifest=$HALVIO_BUILD_DIR/install_manifest.txt
[ ! -f "$manifest" ] || cp -p "$manifest" "$tmp/manifest.kept"
finish() {
  if [ -f "$tmp/manifest.kept" ]; then cp -p "$tmp/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap finish EXIT

# user_env: a command prefix that runs a program as a new user would: an empty home with empty XDG
# folders, none of our variables set, dialogs answered unattended, sound into a file.
home=$tmp/home
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.local/state" "$tmp/run" "$tmp/tmp"
chmod 700 "$tmp/run"
user_env=(env -u HALVIO_REGISTRY -u HALVIO_SETTINGS -u HALVIO_RUFFLE_DIR -u HALVIO_UPKEEPER_TRACE
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$tmp/run"
  TMPDIR="$tmp/tmp" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" HALVIO_UI_SCRIPT=auto)
[ -n "${DISPLAY:-}" ] || user_env+=(QT_QPA_PLATFORM=offscreen)
