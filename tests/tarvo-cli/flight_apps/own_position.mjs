// A standard NMEA parser (nmea-simple) reads the own position the feed
// serves: every $GPRMC and $GPGGA parses, a valid fix at the station.
//   node own_position.mjs SENTENCES LAT LON ALT_M
import { readFileSync } from "node:fs";
import { parseNmeaSentence } from "nmea-simple";

const [file, lat, lon, alt] = process.argv.slice(2);
const near = (a, b, within) => Math.abs(a - b) <= within;
let rmc = 0;
let gga = 0;
for (const line of readFileSync(file, "latin1").split("\r\n")) {
  if (!/^\$GP(RMC|GGA),/.test(line)) continue;
  const s = parseNmeaSentence(line);
  if (!near(s.latitude, Number(lat), 1e-5) || !near(s.longitude, Number(lon), 1e-5))
    throw new Error(`not at the station: ${line}`);
  if (s.sentenceId === "RMC") {
    if (s.status !== "valid") throw new Error(`no valid fix: ${line}`);
    rmc++;
  } else if (s.sentenceId === "GGA") {
    if (s.fixType !== "fix" || !near(s.altitudeMeters, Number(alt), 0.5))
      throw new Error(`no fix or the wrong altitude: ${line}`);
    gga++;
  }
}
if (rmc < 2 || gga < 2) throw new Error(`only ${rmc} $GPRMC and ${gga} $GPGGA`);
console.log(`${rmc} $GPRMC and ${gga} $GPGGA parsed`);
