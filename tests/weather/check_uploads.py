#!/usr/bin/env python3
"""Holds the stand-in's uploads against the frames of a monitor's journal.

check_uploads.py JOURNAL REQUESTS --done TAKEOFF LANDING
    exits 0 once every route has sent the window with its station's last frame.
check_uploads.py JOURNAL REQUESTS --counted STATUS
    exits 0 once /api/status's weather counts every upload as sent.
check_uploads.py JOURNAL REQUESTS STATUS METRICS INTERVAL_MS TAKEOFF LANDING WINDY_SECRET GURU_SECRET WU_SECRET
    checks every field, unit, secret, time and pace, and the status's counts.
"""
import datetime
import hashlib
import json
import sys
import urllib.parse

KNOT = 1.852
MPH = 1.609344

ROUTES = {  # (service, station role): the id the configuration gave
    ("windy", "takeoff"): "f07f453a",
    ("windguru", "takeoff"): "club_forclaz",
    ("windguru", "landing"): "club_landing",
    ("wunderground", "takeoff"): "IFORCL12",
}


def frames(journal):
    out = {}
    for line in open(journal):
        r = json.loads(line)
        if r.get("frame") != "service" or "time" not in r:
            continue
        t = datetime.datetime.strptime(r["time"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
            tzinfo=datetime.timezone.utc).timestamp()
        out.setdefault(r["src"], []).append(dict(r, t=t))
    return out


def uploads(requests):
    out = []
    for line in open(requests):
        r = json.loads(line)
        q = dict(urllib.parse.parse_qsl(r["query"], keep_blank_values=True))
        service = {"/ok/windy": "windy", "/ok/windguru": "windguru",
                   "/ok/updateweatherstation.php": "wunderground"}[r["path"]]
        ident = q.get("id") or q.get("uid") or q.get("ID")
        if service == "windy":
            measured = int(q["ts"])
        elif service == "windguru":
            measured = int(q["unixtime"])
        else:
            measured = int(datetime.datetime.strptime(q["dateutc"], "%Y-%m-%d %H:%M:%S").replace(
                tzinfo=datetime.timezone.utc).timestamp())
        out.append(dict(service=service, id=ident, q=q, headers=r["headers"], at=r["time"], measured=measured))
    return out


def main():
    journal, requests = sys.argv[1], sys.argv[2]
    if sys.argv[3] == "--counted":
        # /api/status (rendered about once a second) counts every upload.
        ups = uploads(requests)
        routes = json.load(open(sys.argv[4])).get("weather", [])
        return 0 if sum(r["sent"] for r in routes) == len(ups) else 1
    if sys.argv[3] == "--done":
        takeoff, landing = sys.argv[4], sys.argv[5]
        seen, ups = frames(journal), uploads(requests)
        station = {"takeoff": takeoff, "landing": landing}
        for (service, role), ident in ROUTES.items():
            last = int(seen[station[role]][-1]["t"])
            if not any(u["service"] == service and u["id"] == ident and u["measured"] == last for u in ups):
                return 1
        return 0
    status_path, metrics_path, interval_ms, takeoff, landing, s_windy, s_guru, s_wu = sys.argv[3:11]
    interval = int(interval_ms) / 1000
    station = {"takeoff": takeoff, "landing": landing}
    seen, ups = frames(journal), uploads(requests)
    bad = []

    def expect(ok, what):
        if not ok:
            bad.append(what)

    salts = set()
    for (service, role), ident in ROUTES.items():
        mine = [u for u in ups if u["service"] == service and u["id"] == ident]
        src = station[role]
        expect(len(mine) >= 3, f"{service} {ident}: {len(mine)} uploads")
        for a, b in zip(mine, mine[1:]):
            expect(b["at"] - a["at"] >= interval - 0.05, f"{service} {ident}: uploads {b['at'] - a['at']:.3f} s apart")
            expect(b["measured"] > a["measured"], f"{service} {ident}: a measurement time sent twice")
        prev_t = float("-inf")
        for u in mine:
            q = u["q"]
            # The time sent is the last frame's of the window.
            last = [f for f in seen[src] if int(f["t"]) == u["measured"]]
            expect(len(last) >= 1, f"{service} {ident}: {u['measured']} is no frame's time")
            if not last:
                continue
            f = last[-1]
            # Each window holds the frames after the previous report's last.
            window = [g for g in seen[src] if prev_t < g["t"] <= f["t"]]
            prev_t = f["t"]
            speeds = [g["wind_speed_kmh"] for g in window]
            lo, hi = min(speeds), max(speeds)
            top = max(max(g.get("wind_gust_kmh", 0), g["wind_speed_kmh"]) for g in window)

            def near(value, want, tol):
                return value is not None and abs(float(value) - want) <= tol

            if service == "windy":
                expect(u["headers"].get("authorization") == "Bearer " + s_windy, "windy: no Bearer password")
                expect("PASSWORD" not in q and s_windy not in json.dumps(q), "windy: the password in the URL")
                expect(lo / 3.6 - 0.06 <= float(q["wind"]) <= hi / 3.6 + 0.06, f"windy: wind {q['wind']} m/s")
                expect(near(q["gust"], top / 3.6, 0.06), f"windy: gust {q['gust']} m/s, frames {top} km/h")
                expect(near(q["temp"], f["temp_c"], 0.06), f"windy: temp {q['temp']}")
                expect(near(q["humidity"], f["humidity_pct"], 0.6), f"windy: humidity {q['humidity']}")
                expect(near(q["pressure"], f["pressure_hpa"] * 100, 6), f"windy: pressure {q['pressure']} Pa")
                expect(0 <= int(q["winddir"]) <= 360, f"windy: winddir {q['winddir']}")
            elif service == "windguru":
                expect(q["hash"] == hashlib.md5((q["salt"] + ident + s_guru).encode()).hexdigest(),
                       "windguru: hash is not md5(salt + uid + password)")
                expect(q["salt"] not in salts, "windguru: a salt used twice")
                salts.add(q["salt"])
                expect(lo / KNOT - 0.06 <= float(q["wind_avg"]) <= hi / KNOT + 0.06, f"windguru: wind_avg {q['wind_avg']}")
                expect(near(q["wind_max"], top / KNOT, 0.06), f"windguru: wind_max {q['wind_max']}")
                expect(near(q["wind_min"], lo / KNOT, 0.06), f"windguru: wind_min {q['wind_min']}")
                expect(near(q["temperature"], f["temp_c"], 0.06), f"windguru: temperature {q['temperature']}")
                expect(0 < int(q["interval"]) <= interval + 1, f"windguru: interval {q['interval']}")
                if "humidity_pct" in f:
                    expect(near(q["rh"], f["humidity_pct"], 0.6), f"windguru: rh {q.get('rh')}")
                if "pressure_hpa" in f:
                    expect(near(q["mslp"], f["pressure_hpa"], 0.06), f"windguru: mslp {q.get('mslp')}")
                else:
                    expect("mslp" not in q, "windguru: mslp for a station without pressure")
            else:
                expect(q["PASSWORD"] == s_wu and q["action"] == "updateraw", "wunderground: ID/PASSWORD/action")
                expect(lo / MPH - 0.06 <= float(q["windspeedmph"]) <= hi / MPH + 0.06,
                       f"wunderground: windspeedmph {q['windspeedmph']}")
                expect(near(q["windgustmph"], top / MPH, 0.06), f"wunderground: windgustmph {q['windgustmph']}")
                expect(near(q["tempf"], f["temp_c"] * 9 / 5 + 32, 0.11), f"wunderground: tempf {q['tempf']}")
                expect(near(q["humidity"], f["humidity_pct"], 0.6), f"wunderground: humidity {q['humidity']}")
                expect(near(q["baromin"], f["pressure_hpa"] * 0.02953, 0.01), f"wunderground: baromin {q['baromin']}")

    status = json.load(open(status_path))
    metrics = open(metrics_path).read()
    routes = status.get("weather", [])
    expect(len(routes) == 4, f"/api/status: {len(routes)} weather routes")
    for r in routes:
        role = "takeoff" if r["station"] == takeoff else "landing"
        ident = ROUTES.get((r["service"], role))
        n = len([u for u in ups if u["service"] == r["service"] and u["id"] == ident])
        expect(r["station_id"] == ident and r["sent"] == n and r["refused"] == r["failed"] == r["withheld"] == 0,
               f"/api/status: {r}, {n} uploads")
        last = max(u["measured"] for u in ups if u["service"] == r["service"] and u["id"] == ident)
        expect(r["last_measured_ms"] // 1000 == last, f"/api/status: last_measured_ms {r['last_measured_ms']}")
        line = f'tarvo_weather_sent_total{{station="{r["station"]}",service="{r["service"]}"}} {n}'
        expect(line in metrics, f"/metrics: no '{line}'")
    for b in bad:
        print(b)
    return 1 if bad else 0


sys.exit(main())
