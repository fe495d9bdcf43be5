# Shared by prerm and preinst (put in where @LUMVEX_STOP_SERVICE@ stands at build time):
# stopping the network service and putting the network back. Only what is ours is touched:
# the service owning net.lumvex.Network1, and pppd and xl2tpd processes that it started
# (their pid files name our links and our run folder). A system xl2tpd (/etc/xl2tpd,
# /run/xl2tpd) is never stopped or reconfigured.

bus_name=net.lumvex.Network1
journal=/var/lib/lumvex/network-journal.json

# The process id of the service on the system bus, empty when it does not run.
service_pid() {
  dbus-send --system --print-reply=literal --reply-timeout=5000 \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$bus_name" 2>/dev/null |
    awk '{ print $2 }'
}

# Waits up to $2 tenths of a second for process $1 to end; false when it is still there.
wait_gone() {
  n=0
  while [ -d "/proc/$1" ] && [ "$n" -lt "$2" ]; do
    sleep 0.1
    n=$((n + 1))
  done
  [ ! -d "/proc/$1" ]
}

# Ends process $1 if its command name is $2: SIGTERM, then SIGKILL after 5 s.
end_process() {
  [ -n "$1" ] && [ -r "/proc/$1/comm" ] || return 0
  [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  wait_gone "$1" 50 || kill -KILL "$1" 2>/dev/null || true
}

# SIGTERM makes the service hang up its dials (a few seconds each) and end.
stop_service() {
  if [ -d /run/systemd/system ] && command -v deb-systemd-invoke >/dev/null 2>&1; then
    deb-systemd-invoke stop lumvexd.service >/dev/null 2>&1 || true
  fi
  if command -v dbus-send >/dev/null 2>&1; then
    pid="$(service_pid)"
    if [ -n "$pid" ] && [ "$pid" -gt 1 ] 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      if ! wait_gone "$pid" 200; then
        echo "lumvex: the network service did not end; killing it" >&2
        kill -KILL "$pid" 2>/dev/null || true
        wait_gone "$pid" 50 || true
      fi
    fi
  fi
}

# Dials of ours that outlived the service (killed, or stopped without the bus).
end_leftover_dials() {
  for f in /run/ppp-lumvex-*.pid; do
    [ -f "$f" ] || continue
    end_process "$(head -n 1 "$f" 2>/dev/null)" pppd
  done
  for f in /run/lumvex/dial-*/xl2tpd.pid; do
    [ -f "$f" ] || continue
    end_process "$(head -n 1 "$f" 2>/dev/null)" xl2tpd
  done
}

# The service of this version plays the journal back when it starts; the command reports.
restore_network() {
  [ -e "$journal" ] || return 0
  if ! command -v dbus-send >/dev/null 2>&1 ||
    ! dbus-send --system --print-reply --reply-timeout=5000 --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    echo "lumvex: no system bus: the network changes recorded in $journal are not put" \
      "back now; the network service does it when it next starts" >&2
    return 0
  fi
  status=0
  timeout 60 lumvex --restore-network || status=$?
  if [ "$status" -ne 0 ]; then
    echo "lumvex: putting the network back ended with status $status (see lumvex(1))" >&2
  fi
  # The playback started the service again; it has nothing left to do.
  stop_service
}
