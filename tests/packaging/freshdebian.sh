#!/usr/bin/env bash
# The package on a fresh Debian 12:
#
#   freshdebian.sh BUILD_DIR SOURCE_DIR
#
# Makes the package of this build and a rebuilt one with a higher version, a minimal
# Debian 12 (debootstrap, cached in BUILD_DIR/freshdebian; see debianbase.sh) and, in a
# copy of it (an overlay, thrown away at the end) entered with chroot in private mount and
# network namespaces (routes there are the test's own):
#
# 1. `apt-get install ./lumvex_*.deb` with its dependencies from apt's Debian source;
# 2. the chroot's own system bus (dbus-daemon --system) starts lumvexd for a normal user's
#    `lumvex --restore-network`; polkitd (started by the bus) allows that user and refuses
#    another one. Without logind nobody has an active session here, so a rule file stands
#    in for the session check: it allows the first user only, as logind's active session
#    would; the second user falls to the package's defaults (refused);
# 3. `lumvex --version`, and the demo's start reaching its login window under Xvfb;
# 4. a dial through the service (the stand-in pppd in place of /usr/sbin/pppd) with DNS
#    servers set on its tunnel, then the upgrade to the rebuilt package while it is up:
#    the dial is hung up, the routes and the resolver file are as before the dial, and the
#    bus starts the new version's service on the next call;
# 5. removal, then purge: routes and resolver as before, no process of ours, and no file of
#    the package or made by it left (purge: not /var/lib/lumvex either). A system xl2tpd
#    started by Debian's xl2tpd package stays running throughout.
#
# Root only; exit 77 with a message where it cannot run (not root, a tool missing, or
# Debian's source not reachable for debootstrap or for dependencies not yet cached).
# Prints each step with its time.
set -euo pipefail

build="$(realpath "$1")"
source_dir="$(realpath "$2")"
cache="$build/freshdebian"
work="$cache/run"
share="$work/share"
root="$work/root"

skip() {
  echo "fresh-Debian test skipped: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
export LUMVEX_FRESHDEBIAN_STARTED="${LUMVEX_FRESHDEBIAN_STARTED:-$(date +%s)}"
step() { printf '[%4ds] %s\n' $(($(date +%s) - LUMVEX_FRESHDEBIAN_STARTED)) "$*"; }

if [ -z "${LUMVEX_FRESHDEBIAN_INNER:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root (chroot, mounts, a network namespace)"
  for tool in debootstrap unshare chroot cpack dpkg-deb ip Xvfb xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || skip "needs $tool (scripts/setup installs it)"
  done
  [ -c /dev/net/tun ] || skip "needs /dev/net/tun for the stand-in dial"
  for program in tests/packaging/upgrade_client tests/support/standin-pppd; do
    [ -x "$build/$program" ] || fail "$build/$program is not built"
  done
  unshare --mount --net true 2>/dev/null || skip "cannot make mount and network namespaces"

  rm -rf "$work"
  mkdir -p "$share/v1" "$share/v2"
  step "packages: this build, and one rebuilt with a higher version"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$share/v1" >"$work/cpack.log"
  version="$(dpkg-deb -f "$share"/v1/lumvex_*.deb Version)"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$share/v2" \
    -D "CPACK_PACKAGE_VERSION=$version.1" >>"$work/cpack.log"
  rm -rf "$share"/v1/_CPack_Packages "$share"/v2/_CPack_Packages
  cp "$build/tests/packaging/upgrade_client" "$build/tests/support/standin-pppd" "$share/"

  step "minimal Debian 12 (made once, cached in $cache)"
  bash "$source_dir/tests/packaging/debianbase.sh" "$cache" ||
    skip "debootstrap could not make the minimal Debian 12 (is apt's Debian source reachable?)"

  export LUMVEX_FRESHDEBIAN_INNER=mounts LUMVEX_FRESHDEBIAN_VERSION="$version"
  status=0
  unshare --mount --propagation private bash "$0" "$@" || status=$?
  step "done (status $status)"
  [ "$status" -ne 0 ] || rm -rf "$work"
  exit "$status"
fi

# ---- Inside the private mount namespace (and later the network namespace). ----
version="$LUMVEX_FRESHDEBIAN_VERSION"

# Every process whose root is the chroot: the bus, polkitd, the service, xl2tpd, the demo.
chroot_pids() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
  done
  return 0
}
# Processes of the chroot with the command name $1.
chroot_pids_named() {
  local p
  for p in $(chroot_pids); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$1" ] && echo "$p"
  done
  return 0
}
cleanup() {
  local p
  for p in $(chroot_pids); do kill -KILL "$p" 2>/dev/null || true; done
  sleep 0.5
  for m in tmp/.X11-unix mnt/test var/cache/apt/archives run tmp sys dev proc; do
    mountpoint -q "$root/$m" && umount -R -l "$root/$m"
  done
  mountpoint -q "$root" && umount -l "$root"
  return 0
}

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
as_user() {
  local user="$1"
  shift
  in_root runuser -u "$user" -- env HOME="/home/$user" "$@"
}

# The state that must come back: routes, rules and links of the namespace, the resolver.
network_state() {
  ip -4 route show table all
  ip -6 route show table all
  ip -4 rule
  ip -6 rule
  ip -o link | awk -F': ' '{ print $2 }' | sed 's/@.*//' | sort
  echo "resolv.conf:"
  cat "$root/etc/resolv.conf" 2>/dev/null || echo "(none)"
}
# Every file of the chroot (type and path; for /etc also the content's digest) but the
# kernel's, the test's own, and dpkg's and apt's bookkeeping, caches and logs.
files_state() {
  (
    cd "$root"
    find . \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./mnt/test -o \
      -path ./var/cache/apt -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o \
      -path ./var/log -o -path ./var/cache/debconf -o -path ./var/cache/ldconfig -o \
      -path ./tmp/.X11-unix -o -path ./tmp/demo-state \) -prune -o -printf '%y %p\n'
    find ./etc -type f -exec md5sum {} +
  ) | sort
}
same_or_fail() {
  local what="$1" expected="$2" actual="$3"
  if ! diff -u "$expected" "$actual" >"$work/diff.txt"; then
    cat "$work/diff.txt" >&2
    fail "$what"
  fi
}
wait_for() {
  local tenths="$1"
  shift
  local n=0
  until "$@"; do
    n=$((n + 1))
    [ "$n" -lt "$tenths" ] || return 1
    sleep 0.1
  done
}
service_pid() {
  in_root dbus-send --system --print-reply=literal --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
    string:net.lumvex.Network1 2>/dev/null | awk '{ print $2 }'
}

if [ "$LUMVEX_FRESHDEBIAN_INNER" = mounts ]; then
trap cleanup EXIT
step "the copy of the minimal Debian and its mounts"
mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay \
  -o "lowerdir=$cache/base,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mkdir -p "$root/mnt/test"
mount --bind "$share" "$root/mnt/test"

# No service starts from the packages' maintainer scripts while apt runs (outside the
# test's network namespace); the bus and the system xl2tpd are started below, inside it.
cat >"$root/usr/sbin/policy-rc.d" <<'EOF'
#!/bin/sh
exit 101
EOF
chmod 755 "$root/usr/sbin/policy-rc.d"
in_root useradd -m -s /bin/bash alice
in_root useradd -m -s /bin/bash bob

step "apt-get install ./lumvex_${version}_*.deb"
in_root apt-get -q update >"$work/apt.log" 2>&1 || echo "apt-get update failed; the cached lists are used"
in_root sh -c 'cd /mnt/test/v1 && apt-get install -y -q ./lumvex_*.deb' >>"$work/apt.log" 2>&1 || {
  tail -n 30 "$work/apt.log" >&2
  # Dependencies that are neither in the cache nor reachable: the Debian source's fault.
  if grep -q -e 'Failed to fetch' -e 'Unable to fetch' "$work/apt.log"; then
    skip "apt could not fetch the dependencies from its Debian source"
  fi
  fail "apt-get install ./lumvex_${version}_*.deb"
}


# The rest in a network namespace of its own: its routes are the test's only.
status=0
LUMVEX_FRESHDEBIAN_INNER=network unshare --net bash "$0" "$@" || status=$?
exit "$status"
fi

# ---- In the network namespace too. ----
step "the test's network and X server"
# An X server of the test's own (a private /tmp for its socket and lock).
mount -t tmpfs tmpfs /tmp
mkdir -m 1777 /tmp/.X11-unix
Xvfb :1 -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

ip link set lo up
ip link add veth0 type veth peer name veth1
ip addr add 10.77.0.2/24 dev veth0
ip link set veth0 up
ip link set veth1 up
ip route add default via 10.77.0.1 dev veth0

# A system xl2tpd, as Debian's xl2tpd package starts it on a desktop.
in_root /etc/init.d/xl2tpd start >/dev/null 2>&1 || echo "  (the system xl2tpd did not start)"
step "the chroot's system bus; polkit's stand-in for the active session"
mkdir -p "$root/etc/polkit-1/rules.d"
cat >"$root/etc/polkit-1/rules.d/50-lumvex-test.rules" <<'EOF'
// Stands in for logind's active local session, which nobody has in this chroot: alice
// has one, bob does not (he gets the package's defaults).
polkit.addRule(function(action, subject) {
    if (action.id.indexOf("net.lumvex.network.") == 0 && subject.user == "alice")
        return polkit.Result.YES;
});
EOF
mkdir -p "$root/run/dbus"
in_root dbus-daemon --system --fork
wait_for 50 test -S "$root/run/dbus/system_bus_socket" || fail "the chroot's system bus did not start"

step "lumvexd activated by the bus for alice; bob refused"
[ -z "$(service_pid)" ] || fail "lumvexd runs before any call"
out="$(as_user alice lumvex --restore-network 2>&1)" || fail "alice's lumvex --restore-network: $out"
echo "  alice: $out"
pid="$(service_pid)"
[ -n "$pid" ] || fail "the bus did not start lumvexd"
[ "$(readlink "/proc/$pid/exe")" = "$root/usr/libexec/lumvexd" ] ||
  fail "the bus name is not owned by the installed lumvexd"
awk '/^Uid:/ { exit !($2 == 0) }' "/proc/$pid/status" || fail "lumvexd does not run as root"
status=0
out="$(as_user bob lumvex --restore-network 2>&1)" || status=$?
echo "  bob: $out (status $status)"
[ "$status" -eq 5 ] || fail "bob was not refused (status $status)"
grep -qi "not allowed" <<<"$out" || fail "bob's refusal does not say he is not allowed"

step "lumvex --version; the demo's login window under Xvfb"
out="$(as_user alice lumvex --version)"
[ "$out" = "lumvex $version" ] || fail "lumvex --version printed: $out"
out="$(as_user alice lumvex-demo --version)"
[ "$out" = "lumvex-demo $version" ] || fail "lumvex-demo --version printed: $out"
wait_for 100 xwininfo -display :1 -root >/dev/null 2>&1 || fail "Xvfb did not start"
as_user alice env DISPLAY=:1 QT_QPA_PLATFORM=xcb LUMVEX_DEMO_STATE_FILE=/tmp/demo-state \
  lumvex-demo >"$work/demo.log" 2>&1 &
login_window() {
  xwininfo -display :1 -root -tree 2>/dev/null | grep -q '"Lumvex[^"]*v[0-9.]*": ("lumvex-demo"' &&
    grep -q '^loggedin=0 main=0 ' "$root/tmp/demo-state" 2>/dev/null
}
wait_for 300 login_window || {
  cat "$work/demo.log" >&2
  fail "the demo's login window did not appear"
}
for p in $(chroot_pids_named lumvex-demo); do kill "$p"; done
wait_for 100 test -z "$(chroot_pids_named lumvex-demo)" || fail "the demo did not end"

# The stand-in takes pppd's place (the kernel here has no PPP), as a local diversion.
in_root dpkg-divert --quiet --local --rename --divert /usr/sbin/pppd.distrib --add /usr/sbin/pppd
cp "$share/standin-pppd" "$root/usr/sbin/pppd"
system_xl2tpd="$(chroot_pids_named xl2tpd)"
echo "  system xl2tpd: ${system_xl2tpd:-not running}"
# The kernel gives each link its IPv6 link-local address once duplicate detection is over;
# the state before is read once both have theirs, so that a late one is not taken for a
# change of ours.
ipv6_settled() {
  [ -z "$(ip -6 addr show tentative)" ] &&
    ip -6 addr show dev veth0 scope link | grep -q fe80 &&
    ip -6 addr show dev veth1 scope link | grep -q fe80
}
wait_for 100 ipv6_settled || echo "  (the test links' IPv6 link-local addresses did not settle)"
network_state >"$work/network.before"
files_state >"$work/files.before"
in_root dpkg-query -L lumvex | grep -v '^/\.$' | sed 's|^|.|' >"$work/package.files"

step "a dial with its DNS servers up, then the upgrade to $version.1"
mkfifo "$share/client.in"
exec 3<>"$share/client.in"
chmod 666 "$share/client.in"
as_user alice /mnt/test/upgrade_client 203.0.113.10 demo 192.0.2.53 \
  <"$share/client.in" >"$work/client.out" 2>&1 &
echo secret >&3
connected() { grep -q -e "^dns ok" -e "^failed" "$work/client.out" 2>/dev/null; }
wait_for 300 connected || true
grep -q '^dns ok' "$work/client.out" || {
  cat "$work/client.out" >&2
  fail "the dial through the service did not come up"
}
sed 's/^/  client: /' "$work/client.out"
[ -n "$(chroot_pids_named pppd)" ] || fail "no pppd runs for the dial"
grep -q 192.0.2.53 "$root/etc/resolv.conf" || fail "the dial's DNS servers are not in resolv.conf"
network_state >"$work/network.dialled"
! diff -q "$work/network.before" "$work/network.dialled" >/dev/null || fail "the dial changed nothing"
old_pid="$(service_pid)"

upgrade_started=$SECONDS
in_root sh -c 'cd /mnt/test/v2 && apt-get install -y -q ./lumvex_*.deb' >>"$work/apt.log" 2>&1 || {
  tail -n 30 "$work/apt.log" >&2
  fail "the upgrade"
}
echo "  upgrade: $((SECONDS - upgrade_started)) s"
# The window is still there (as during an upgrade on a desktop): the package's scripts, not
# the window's going, must have put the network back.
[ -n "$(chroot_pids_named upgrade_client)" ] || fail "the client ended during the upgrade"
# shellcheck disable=SC2016 # dpkg-query's field, not the shell's
[ "$(in_root dpkg-query -W -f '${Version}' lumvex)" = "$version.1" ] || fail "not upgraded"
[ -z "$(chroot_pids_named pppd)" ] || fail "pppd still runs after the upgrade"
[ -z "$(chroot_pids_named lumvexd)" ] || fail "the old lumvexd still runs after the upgrade"
network_state >"$work/network.upgraded"
same_or_fail "routes or resolver not put back by the upgrade" "$work/network.before" \
  "$work/network.upgraded"
exec 3>&-
for p in $(chroot_pids_named upgrade_client); do kill "$p" 2>/dev/null || true; done
wait_for 50 test -z "$(chroot_pids_named upgrade_client)" || fail "the client did not end"
files_state | grep -v '^d \./run/lumvex$' >"$work/files.upgraded"
same_or_fail "files changed by the upgrade" "$work/files.before" "$work/files.upgraded"
out="$(as_user alice lumvex --restore-network 2>&1)" || fail "after the upgrade: $out"
pid="$(service_pid)"
if [ -z "$pid" ] || [ "$pid" = "$old_pid" ]; then fail "the bus did not start the new lumvexd"; fi
[ "$(readlink "/proc/$pid/exe")" = "$root/usr/libexec/lumvexd" ] ||
  fail "the new lumvexd is not the upgraded program"
[ "$(chroot_pids_named xl2tpd)" = "$system_xl2tpd" ] || fail "the system xl2tpd was touched"

# Leaves out of a files_state list the package's paths: all of them with "all", its folders
# only with "folders" (folders it shares with other packages stay after its removal).
without_package() {
  awk -v mode="$1" 'NR == FNR { own[$0] = 1; next }
    !((mode == "all" || $1 == "d") && (substr($0, 3) in own))' "$work/package.files" -
}
# What must be left after a removal: everything but the package's own files and its
# runtime folder; after a purge, not its state folder either.
without_package all <"$work/files.before" | grep -v -E '^[a-z] \./run/lumvex(/|$)' \
  >"$work/files.removed.expected"
grep -v -E '^[a-z] \./var/lib/lumvex(/|$)' "$work/files.removed.expected" \
  >"$work/files.purged.expected"

step "apt-get remove lumvex (the service running, idle)"
in_root apt-get remove -y -q lumvex >>"$work/apt.log" 2>&1 || fail "apt-get remove"
[ -z "$(chroot_pids_named lumvexd)" ] || fail "lumvexd still runs after the removal"
network_state >"$work/network.removed"
same_or_fail "routes or resolver changed by the removal" "$work/network.before" \
  "$work/network.removed"
files_state | without_package folders | grep -v -E '^[a-z] \./var/lib/lumvex/' \
  >"$work/files.removed"
same_or_fail "files left by the removal" \
  <(grep -v -E '^[a-z] \./var/lib/lumvex/' "$work/files.removed.expected") "$work/files.removed"

step "apt-get purge lumvex"
in_root apt-get purge -y -q lumvex >>"$work/apt.log" 2>&1 || fail "apt-get purge"
network_state >"$work/network.purged"
same_or_fail "routes or resolver changed by the purge" "$work/network.before" \
  "$work/network.purged"
files_state | without_package folders >"$work/files.purged"
same_or_fail "files left by the purge" "$work/files.purged.expected" "$work/files.purged"
[ "$(chroot_pids_named xl2tpd)" = "$system_xl2tpd" ] || fail "the system xl2tpd was touched"
for p in $(chroot_pids); do
  case "$(cat "/proc/$p/comm" 2>/dev/null)" in
    lumvex* | pppd | pptp) fail "a process of ours is left: $(tr '\0' ' ' <"/proc/$p/cmdline")" ;;
  esac
done
step "passed"
