#!/usr/bin/env bash
# Makes (once) the minimal Debian 12 that the fresh-install test copies for each run:
#
#   debianbase.sh CACHE_DIR
#
# CACHE_DIR/base is a debootstrap minbase of bookworm from the Debian source that apt on
# this machine is configured with (the first deb.debian.org-style entry of
# /etc/apt/sources.list*), with the same suites (bookworm, -updates, -security) in its own
# apt sources and fresh package lists; CACHE_DIR/archives keeps downloaded packages between
# runs. CACHE_DIR/base.ok marks a finished base; a half-made one is thrown away. Root only.
set -euo pipefail
cache="$(realpath -m "$1")"
mkdir -p "$cache/archives/partial"
[ -e "$cache/base.ok" ] && exit 0

# The Debian sources apt uses here: deb822 files first, then one-line lists.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  awk 'BEGIN { RS = ""; FS = "\n" }
       /(^|\n)Types:[^\n]*deb/ && /(^|\n)Suites:[^\n]*bookworm/ { print $0 "\n" }' "$f" \
    >>"$cache/debian.sources.tmp"
done
mirror=""
if [ -s "$cache/debian.sources.tmp" ]; then
  mirror="$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' "$cache/debian.sources.tmp")"
fi
if [ -z "$mirror" ]; then
  line="$(grep -hE '^deb +(\[[^]]*\] +)?[a-z]+://[^ ]+ +bookworm +' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list 2>/dev/null | head -n1 || true)"
  mirror="$(sed -E 's/^deb +(\[[^]]*\] +)?([^ ]+).*/\2/' <<<"$line")"
  grep -hE '^deb +(\[[^]]*\] +)?[a-z]+://[^ ]+ +bookworm' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list 2>/dev/null >"$cache/debian.list.tmp" || true
fi
if [ -z "$mirror" ]; then
  echo "no Debian 12 (bookworm) source in /etc/apt/sources.list*" >&2
  exit 1
fi

rm -rf "$cache/base.tmp"
echo "debootstrap: minimal bookworm from $mirror (once; cached in $cache)" >&2
debootstrap --variant=minbase --cache-dir="$cache/archives" bookworm "$cache/base.tmp" \
  "$mirror" >"$cache/debootstrap.log" 2>&1 || {
  tail -n 20 "$cache/debootstrap.log" >&2
  exit 1
}
rm -f "$cache/base.tmp/etc/apt/sources.list"
if [ -s "$cache/debian.sources.tmp" ]; then
  mv "$cache/debian.sources.tmp" "$cache/base.tmp/etc/apt/sources.list.d/debian.sources"
else
  mv "$cache/debian.list.tmp" "$cache/base.tmp/etc/apt/sources.list"
fi
rm -f "$cache"/debian.*.tmp
cp /etc/resolv.conf "$cache/base.tmp/etc/resolv.conf" 2>/dev/null || true
mount --bind "$cache/archives" "$cache/base.tmp/var/cache/apt/archives"
status=0
chroot "$cache/base.tmp" apt-get -q update >>"$cache/debootstrap.log" 2>&1 || status=$?
umount "$cache/base.tmp/var/cache/apt/archives"
if [ "$status" -ne 0 ]; then
  tail -n 20 "$cache/debootstrap.log" >&2
  exit 1
fi
rm -rf "$cache/base"
mv "$cache/base.tmp" "$cache/base"
touch "$cache/base.ok"
