#!/usr/bin/env bash
# Runs a command as the user who asked for it: under sudo, as SUDO_USER with that
# user's home and display, so that the build tree, the file key and the data of a
# run belong to the user; otherwise as it is.
#   scripts/as-user.sh COMMAND [ARGS...]
set -euo pipefail
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  exec sudo -u "$SUDO_USER" -H \
    --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR,BRISKLET_SET_UP,BRISKLET_CMAKE_ARGS,FUZZ_SECONDS \
    -- "$@"
fi
exec "$@"
