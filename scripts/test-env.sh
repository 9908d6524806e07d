# Sourced by scripts/test and scripts/demo: the environment for headless runs.
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk}
# The web engine's own library deletes some objects with a mismatched size (~WebContentsAdapter).
# intercept_tls_get_addr=0: the runtime of GCC 12 takes a dynamic TLS block that happens to start 16
# bytes into a page for a glibc-2.19 one and reads a length from before it; the leak check's tracer
# then crashes at exit ("Tracer caught signal 11") after a test that loaded the media or GL plugins.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_odr_violation=0:new_delete_type_mismatch=0:intercept_tls_get_addr=0}
# Slow unwinding lets leaks inside system libraries built without frame pointers (the GL driver)
# be traced to them and suppressed.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0}
# Web views draw their scene in software: the GL driver's JIT deadlocks the slow unwinder above.
export QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-software}
# Root shells and CI set no runtime folder; Qt then warns on stderr and picks one itself.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/halvio-runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
# Without a session bus, D-Bus forks to start one, and the child can hang on the sanitizer's
# allocator lock.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/halvio-test-bus}
# The video area draws with GL; the software driver's JIT registers its code with the unwinder that
# the sanitizer's slow unwinding holds a lock in, and the two deadlock on the first picture. The
# plain software rasterizer has no JIT. Sanitizer builds only: elsewhere the JIT is the faster one.
if [ "${HALVIO_SANITIZED:-0}" = 1 ]; then export GALLIUM_DRIVER=${GALLIUM_DRIVER:-softpipe}; fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [ "$(id -u)" -eq 0 ]; then
  # The web engine's sandbox does not start as root.
  export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:-"--no-sandbox --disable-gpu"}
fi
export QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-$([ "$(id -u)" -eq 0 ] && echo 1 || echo 0)}

# Each GUI test program starts a display server of its own (tests/support/test_main.cpp) and ends
# it when it ends: one shared server was lost under load, and then every test that came after
# failed with "could not connect to display". Its own server also keeps other programs' windows
# from taking its focus. The shared display below serves the rest (scripts, the player's runs in
# the benchmarks, the Python tests).
export HALVIO_TEST_DISPLAY=${HALVIO_TEST_DISPLAY:-own}

# Starts Xvfb when there is no display; stops it when the calling script exits. Xvfb picks a free
# display number itself (-displayfd), so that runs started at the same moment never share one.
halvio_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local fifo n i
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -noreset: by default the server resets whenever its last client leaves, and a test program
  # connecting in that moment is dropped ("could not connect to display"); hundreds of short test
  # programs come and go on this display.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -maxclients 1024 3>"$fifo" \
    >"${HALVIO_XVFB_LOG:-/dev/null}" 2>&1 &
  HALVIO_XVFB_PID=$!
  trap 'kill $HALVIO_XVFB_PID 2>/dev/null || true' EXIT
  read -r -t 20 n <"$fifo" || n=""
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$n"
  for i in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on :$n does not answer" >&2
  return 1
}
