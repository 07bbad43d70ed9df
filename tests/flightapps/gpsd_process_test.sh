#!/usr/bin/env bash
# A real gpsd, fed a track by gpsfake, gives the own position, and an
# aircraft's relative position follows it.
#   gpsd_process_test.sh PROBE WORKDIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
probe="$1"
work="$2"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

export PATH="$PATH:/usr/sbin" # gpsfake starts the gpsd it finds on the path
if ! command -v gpsfake >/dev/null || ! command -v gpsd >/dev/null; then
  echo "SKIP: gpsd and gpsfake are not installed (Debian: gpsd, gpsd-clients)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# Five fixes, each 0.001 degrees (111 m) north of the one before; the first
# four times over, since gpsd takes the first sentences to find out what
# speaks to it.
python3 - >track.nmea <<'PY'
def sentence(body):
    sum = 0
    for c in body.encode():
        sum ^= c
    return "$%s*%02X\r\n" % (body, sum)
out = "# gpsd_process_test: a receiver moving north at 46 N 7 E\r\n"
for n in range(8):
    i = max(n - 3, 0)
    minutes = 0.06 * i  # 0.001 degrees
    t = "0800%02d.00" % n
    out += sentence("GPRMC,%s,A,4600.%04d,N,00700.0000,E,216.0,0.0,150127,,,A" % (t, round(minutes * 10000)))
    out += sentence("GPGGA,%s,4600.%04d,N,00700.0000,E,1,08,0.9,500.0,M,48.0,M,," % (t, round(minutes * 10000)))
print(out, end="")
PY
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

tarvo_logs=(fake.out fake.err probe.out probe.err)
tarvo_start gpsfake -1 -q -c 0.2 -P "$port" track.nmea >fake.out 2>fake.err
fake=$tarvo_pid
await "gpsd listening on port $port" tcp_listening "$port"
tarvo_start "$probe" "$port" 5 >probe.out 2>probe.err
tarvo_wait -t 120 "$tarvo_pid" "the probe"
((tarvo_status == 0)) || fail "the probe exited with $tarvo_status"
# gpsfake stays for its clients.
tarvo_stop_gpsfake "$fake"

# Each fix 0.001 degrees north of the last; the aircraft 111 m less north
# of it each time, and straight north (east 0).
if ! awk 'NR == 1 { lat = $1; north = $3; if ($1 != "46.000000" || $2 != "7.000000") bad = 1; next }
          { if (($1 - lat) < 0.00099 || ($1 - lat) > 0.00101) bad = 1
            if ((north - $3) < 110 || (north - $3) > 112.5) bad = 1
            lat = $1; north = $3 }
          { if ($4 > 1 || $4 < -1) bad = 1 }
          END { exit (bad || NR != 5) }' probe.out; then
  fail "the own positions and relative positions do not follow the track"
fi
first_north="$(awk 'NR == 1 { print $3 }' probe.out)"
awk -v n="$first_north" 'BEGIN { exit !(n > 2223 && n < 2225) }' ||
  fail "the aircraft 0.02 degrees north is $first_north m north, not 2224"
echo "PASS: gpsd's fixes moved the own position and the aircraft's relative position"
