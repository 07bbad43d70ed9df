#!/usr/bin/env python3
"""tarvo-cli export checked with real readers.

The journal's tracking frames are decoded here on their own (a few lines of
the FANET position rules) and compared with what GDAL (ogr2ogr) and gpsbabel
read back from the GPX and the KML: every aircraft, every point, its
position, altitude and time. The GPX is validated with xmllint against the
GPX 1.1 schema. Then the options and their errors, a log (no times) as
input, and a journal made from a simulator's capture.

usage: export_check.py TARVO_CLI SOURCE_DIR WORK_DIR
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import time

cli, source, work = sys.argv[1:4]
fixture = os.path.join(source, "fixtures", "day.journal")
schema = os.path.join(source, "gpx-1.1.xsd")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(*args, expect=0):
    result = subprocess.run(list(args), capture_output=True, timeout=120)
    check(result.returncode == expect,
          f"{' '.join(args)}: exit {result.returncode}, not {expect}: {result.stderr.decode(errors='replace')[:300]}")
    return result


def s24(data):
    value = int.from_bytes(data, "little")
    return value - (1 << 24) if value & 0x800000 else value


def tracking_points(journal_lines):
    """{address: [(lat, lon, alt, time or None)]} from the type 1 frames."""
    tracks = {}
    for line, when in journal_lines:
        m = re.fullmatch(r"#FNF ([0-9A-F]+),([0-9A-F]+),[01],[0-9A-F]+,([0-9A-F]+),([0-9A-F]+),([0-9A-F]*)", line)
        if not m or int(m.group(3), 16) != 1:
            continue
        payload = bytes.fromhex(m.group(5))
        if len(payload) < 11 or len(payload) != int(m.group(4), 16):
            continue
        word = int.from_bytes(payload[6:8], "little")
        alt = (word & 0x7FF) * (4 if word & 0x800 else 1)
        address = "%02X:%04X" % (int(m.group(1), 16), int(m.group(2), 16))
        point = (s24(payload[0:3]) / 93206, s24(payload[3:6]) / 46603, alt, when)
        tracks.setdefault(address, []).append(point)
    return tracks


def read_journal(path):
    with open(path, encoding="utf-8") as f:
        return [(o["line"], o.get("time")) for o in map(json.loads, f) if o]


def same_time(iso, text):
    """ISO time of the journal against a reader's 'YYYY/MM/DD HH:MM:SS[.fff][+00]'."""
    if iso is None:
        return text in ("", None)
    expected = iso.replace("-", "/", 2).replace("T", " ").rstrip("Z")
    expected = re.sub(r"\.000$", "", expected)
    got = re.sub(r"\+00$", "", text)
    return got == expected or got == expected.rstrip("0").rstrip(".")


def gdal_track_points(gpx):
    """{track name: [(lat, lon, ele, time)]} as GDAL reads the GPX."""
    names = {}
    tracks_csv = run("ogr2ogr", "-f", "CSV", "/vsistdout/", gpx, "tracks").stdout.decode()
    for i, row in enumerate(csv.DictReader(io.StringIO(tracks_csv))):
        names[i] = row["name"]
    points_csv = run("ogr2ogr", "-f", "CSV", "/vsistdout/", gpx, "track_points", "-lco", "GEOMETRY=AS_XY").stdout.decode()
    points = {}
    for row in csv.DictReader(io.StringIO(points_csv)):
        points.setdefault(names[int(row["track_fid"])], []).append(
            (float(row["Y"]), float(row["X"]), float(row["ele"]), row["time"]))
    return points


def compare_tracks(what, expected, got_by_address):
    check(sorted(expected) == sorted(got_by_address), f"{what}: aircraft {sorted(got_by_address)} != {sorted(expected)}")
    for address, points in expected.items():
        got = got_by_address.get(address, [])
        check(len(got) == len(points), f"{what}: {address}: {len(got)} points, not {len(points)}")
        for (lat, lon, alt, when), (glat, glon, galt, gtime) in zip(points, got):
            check(abs(lat - glat) < 1e-6 and abs(lon - glon) < 1e-6 and abs(alt - galt) < 1e-9,
                  f"{what}: {address}: ({glat}, {glon}, {galt}) != ({lat}, {lon}, {alt})")
            check(same_time(when, gtime), f"{what}: {address}: time '{gtime}' != '{when}'")


def by_address(named):
    result = {}
    for name, points in named.items():
        m = re.search(r"([0-9A-F]{2}:[0-9A-F]{4})\)?$", name)
        result[m.group(1)] = points
    return result


def gpsbabel_points(path, fmt):
    """Track points in file order as gpsbabel reads them: (lat, lon, alt, 'date time')."""
    out = run("gpsbabel", "-t", "-i", fmt, "-f", path, "-o", "unicsv,utc=0", "-F", "-").stdout.decode()
    rows = list(csv.DictReader(io.StringIO(out)))
    return [(float(r["Latitude"]), float(r["Longitude"]), float(r["Altitude"]),
             f"{r['Date']} {r['Time']}" if r.get("Date") else "") for r in rows]


# --- the fixture: two aircraft, names before and after, a station, a help call, a thermal
journal = read_journal(fixture)
expected = tracking_points(journal)
run(cli, "export", "--gpx", fixture, "-o", "day.gpx")
run(cli, "export", "--kml", fixture, "-o", "day.kml")
lint = run("xmllint", "--nonet", "--noout", "--schema", schema, "day.gpx")
check(b"validates" in lint.stderr, "day.gpx does not validate against GPX 1.1")
run("xmllint", "--nonet", "--noout", "day.kml")

gpx_tracks = gdal_track_points("day.gpx")
check(sorted(gpx_tracks) == ['Anna Müller <&"> (20:0C9E)', "Ben (11:02B5)"],
      f"track names {sorted(gpx_tracks)}: the name sent before and after the positions, escaped, control char left out")
compare_tracks("GPX via GDAL", expected, by_address(gpx_tracks))

waypoints = run("ogr2ogr", "-f", "CSV", "/vsistdout/", "day.gpx", "waypoints", "-lco", "GEOMETRY=AS_XY").stdout.decode()
wpts = {r["type"]: r for r in csv.DictReader(io.StringIO(waypoints))}
check(sorted(wpts) == ["help call", "thermal", "weather station"], f"waypoint types {sorted(wpts)}")
station = wpts.get("weather station", {})
check(station.get("name") == "Col Station (01:0110)" and abs(float(station.get("Y", 0)) - 45.865105) < 1e-6,
      f"weather station waypoint {station}")
check("wind from 225° at 12.4 km/h" in station.get("desc", ""), "weather station description")
help_call = wpts.get("help call", {})
check(help_call.get("name") == "Distress call: FC:1A2B" and abs(float(help_call.get("Y", 0)) - 45.899996) < 1e-6,
      f"help call waypoint {help_call}")

# gpsbabel reads the points in the order written: in GPX aircraft by
# address, in KML by aircraft type (a folder each), then address.
by_type = {"20:0C9E": 1, "11:02B5": 2}
for path, fmt, order in (("day.gpx", "gpx", sorted(expected)),
                         ("day.kml", "kml", sorted(expected, key=lambda a: (by_type[a], a)))):
    in_order = [p for address in order for p in expected[address]]
    got = gpsbabel_points(path, fmt)
    check(len(got) == len(in_order), f"gpsbabel {fmt}: {len(got)} points, not {len(in_order)}")
    for (lat, lon, alt, when), (glat, glon, galt, gtime) in zip(in_order, got):
        check(abs(lat - glat) < 1e-6 and abs(lon - glon) < 1e-6 and alt == galt, f"gpsbabel {fmt}: point differs")
        check(same_time(when, gtime), f"gpsbabel {fmt}: time '{gtime}' != '{when}'")

# KML: a folder per aircraft type, placemarks for stations, help calls, thermals.
layers = run("ogrinfo", "-ro", "-q", "day.kml").stdout.decode()
for folder in ("paraglider", "hangglider", "weather stations", "help calls", "thermals"):
    check(re.search(rf"^\d+: {folder}\b", layers, re.M), f"KML: no folder '{folder}' in {layers}")
kml = open("day.kml", encoding="utf-8").read()
check(kml.count("<gx:Track>") == 2 and kml.count("<when>2026-12-13T10:00:01.250Z</when>") == 1,
      "KML: a gx:Track with times for each aircraft")
check(len(set(re.findall(r"<LineStyle>\s*<color>(\w+)</color>", kml)[:2])) == 2, "KML: each aircraft its colour")

# --- options
run(cli, "export", "--gpx", "--only", "20:0C9E", fixture, "-o", "only.gpx")
compare_tracks("--only", {"20:0C9E": expected["20:0C9E"]}, by_address(gdal_track_points("only.gpx")))
run(cli, "export", "--gpx", "--only", "11:2b5,20:C9E", "--from", "2026-12-13T10:00:03Z", "--to",
    "2026-12-13T10:00:08Z", fixture, "-o", "window.gpx")
window = {a: [p for p in pts if "10:00:03" <= p[3][11:19] <= "10:00:08"] for a, pts in expected.items()}
compare_tracks("--from/--to", window, by_address(gdal_track_points("window.gpx")))
stdout = run(cli, "export", "--kml", fixture).stdout
check(stdout.startswith(b"<?xml") and b"</kml>" in stdout, "KML to standard output by default")

# Usage errors exit with 2, files that do not open with 1.
for args, message, status in (((fixture,), b"--gpx or --kml", 2),
                              (("--gpx", "--kml", fixture), b"--gpx or --kml", 2),
                              (("--gpx", "--only", "20-0C9E", fixture), b"not an address", 2),
                              (("--gpx", "--from", "yesterday", fixture), b"not a UTC time", 2),
                              (("--gpx", "--from", "2026-12-13T11:00:00Z", "--to", "2026-12-13T10:00:00Z", fixture),
                               b"after", 2),
                              (("--gpx", "no-such.journal"), b"cannot open", 1),
                              (("--gpx", fixture, "-o", "no-such-dir/x.gpx"), b"cannot create", 1)):
    result = run(cli, "export", *args, expect=status)
    check(message in result.stderr, f"export {args}: stderr lacks {message}: {result.stderr}")

# --- a log (CR LF, no times): points without times, a LineString in KML
with open("day.log", "wb") as log:
    for line, _ in journal:
        log.write(line.encode("latin-1") + b"\r\n")
run(cli, "export", "--gpx", "day.log", "-o", "log.gpx")
run("xmllint", "--nonet", "--noout", "--schema", schema, "log.gpx")
untimed = {a: [(la, lo, al, None) for la, lo, al, _ in pts] for a, pts in expected.items()}
compare_tracks("log via GDAL", untimed, by_address(gdal_track_points("log.gpx")))
run(cli, "export", "--kml", "day.log", "-o", "log.kml")
log_kml = open("log.kml", encoding="utf-8").read()
check("<LineString>" in log_kml and "<gx:Track>" not in log_kml and "<when>" not in log_kml.split("<Folder>")[1],
      "KML of a log: LineStrings, no times on the tracks")
result = run(cli, "export", "--gpx", "--from", "2026-12-13T10:00:00Z", "day.log", expect=2)
check(b"need a journal" in result.stderr, "--from on a log is refused")

# --- a simulated day: the simulator's capture made into a journal, every aircraft and point present
sim = subprocess.Popen([cli, "simulate", "--seed", "3", "--count", "600", "--full-rate", "--transcript", "sim.T"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
try:
    pty = sim.stdout.readline().decode().strip()
    fd = os.open(pty, os.O_RDWR | os.O_NOCTTY)
    os.write(fd, b"#DGP 1\n")
    deadline = time.time() + 60
    while sim.poll() is None and time.time() < deadline:
        try:
            os.read(fd, 65536)
        except OSError:
            time.sleep(0.05)
    os.close(fd)
finally:
    if sim.poll() is None:
        sim.terminate()
    sim.wait(10)
check(sim.returncode == 0, f"simulate exited with {sim.returncode}")
start_ms = 1797163200000  # 2026-12-13T12:00:00Z
with open("sim.T", "rb") as capture, open("sim.journal", "w", encoding="utf-8") as out:
    for i, raw in enumerate(l for l in capture.read().split(b"\n") if l.startswith(b"#")):
        ms = start_ms + 250 * i
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(ms // 1000)) + ".%03dZ" % (ms % 1000)
        out.write(json.dumps({"time": stamp, "line": raw.rstrip(b"\r").decode("latin-1")}) + "\n")
sim_expected = tracking_points(read_journal("sim.journal"))
check(len(sim_expected) >= 3 and sum(map(len, sim_expected.values())) >= 100,
      f"the simulated day has too few tracks: {[(a, len(p)) for a, p in sim_expected.items()]}")
run(cli, "export", "--gpx", "sim.journal", "-o", "sim.gpx")
run("xmllint", "--nonet", "--noout", "--schema", schema, "sim.gpx")
compare_tracks("simulated day", sim_expected, by_address(gdal_track_points("sim.gpx")))

if failures:
    print(f"{len(failures)} check(s) failed", file=sys.stderr)
    sys.exit(1)
print("export checks passed")
