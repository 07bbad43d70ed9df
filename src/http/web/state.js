// What the page knows of the traffic, shared by its modules, and how an
// entry of the snapshot (docs/http.md) is named and described.

export const TYPES = ['other', 'paraglider', 'hangglider', 'balloon', 'glider', 'powered', 'helicopter', 'uav'];

export const state = {
  snapshot: null,
  station: undefined, // where the receiver stands, from the snapshot
  nowMs: 0, // the receiver's time of the latest snapshot or record
  nowAt: Date.now(), // when nowMs was learnt, to age entries between updates
  entries: new Map(), // address -> entry of the latest snapshot
  lastRecords: new Map(), // address -> last record (object)
  markers: new Map(), // address -> {marker, icon, label, trail, points}
  thermalMarkers: [], // markers of the thermals, each with its label
  receiverMarkers: [], // markers of a merge's receiving stations, each with its label
  ringLabels: [], // {label, at} of the range rings
  selected: null,
  sort: { key: null, up: true },
  fitted: false,
  follow: true, // the view keeps the traffic in sight until the user moves the map
  lines: [],
  live: null, // the receiver's latest snapshot
  replaying: false, // the map shows the store's past (history.js), not the live traffic
};

// The receiver's time now, moved on from the latest one it gave.
export function now() {
  return state.nowMs + (Date.now() - state.nowAt);
}

export function nameOf(e) {
  return e.name ? e.name : e.address;
}

export function hasWind(w) {
  return typeof w.wind_speed_kmh === 'number' || typeof w.wind_heading_deg === 'number';
}

export function typeOf(e) {
  if (e.kind === 'aircraft') return e.aircraft || 'other';
  if (e.kind === 'ground') return e.ground_state || 'ground';
  if (e.kind === 'station') return e.weather && hasWind(e.weather) ? 'weather station' : 'ground station';
  return 'unknown';
}

export function weatherText(w) {
  const parts = [];
  if (typeof w.wind_speed_kmh === 'number') {
    let wind = w.wind_speed_kmh.toFixed(0) + ' km/h';
    if (typeof w.wind_gust_kmh === 'number') wind += ' (' + w.wind_gust_kmh.toFixed(0) + ')';
    if (typeof w.wind_heading_deg === 'number') wind += ' from ' + w.wind_heading_deg.toFixed(0) + '°';
    parts.push(wind);
  }
  if (typeof w.temp_c === 'number') parts.push(w.temp_c.toFixed(1) + ' °C');
  if (typeof w.humidity_pct === 'number') parts.push(w.humidity_pct.toFixed(0) + ' %');
  if (typeof w.pressure_hpa === 'number') parts.push(w.pressure_hpa.toFixed(1) + ' hPa');
  return parts.join(', ');
}
