// The station's history, when the run keeps a store (docs/http.md): the
// day's logbook, the coverage layers and the replay of a day on the same
// map and table. Without a store the routes answer 404 and the section
// stays hidden. Names are radio text: inserted as text only.
import { el, fmt } from './dom.js';
import { dropMarker } from './markers.js';
import { layers } from './map.js';
import { state } from './state.js';
import { applySnapshot, loadSnapshot } from './stream.js';

const DAY_MS = 86400000;
const SHOWN_MS = 5 * 60000; // a sender stays on the replayed map this long after its last position
const STEP_S = 10; // the slider's step
const PLAY_STEP_MS = 60000; // replayed per tick of the play button
const PLAY_TICK_MS = 200;
const COVERAGE_REFRESH_MS = 60000;
const COVERAGE_RETRY_MS = 5000;

const $ = function (id) { return document.getElementById(id); };

function today() {
  return new Date().toISOString().slice(0, 10);
}

function clock(iso, seen) {
  return (seen ? '' : '~') + iso.slice(11, 16);
}

function duration(s) {
  const m = Math.floor(s / 60);
  return Math.floor(m / 60) + ':' + String(m % 60).padStart(2, '0');
}

// --- the logbook

function drawLogbook(book) {
  const isToday = book.date === today();
  $('logbook-title').textContent = isToday ? 'Today' : 'Logbook ' + book.date;
  const flights = book.flights || [];
  $('logbook-summary').textContent = flights.length + (flights.length === 1 ? ' flight' : ' flights') +
    ' (UTC; ~: first or last heard in the air)';
  const rows = flights.map(function (f) {
    const tr = el('tr');
    tr.dataset.sender = f.sender;
    const cells = [
      f.name ? f.name : f.sender,
      f.aircraft,
      clock(f.takeoff, f.takeoff_seen),
      clock(f.landing, f.landing_seen),
      duration(f.duration_s),
      String(f.max_alt_m),
      fmt(f.farthest_km, 1),
    ];
    cells.forEach(function (c, i) { tr.appendChild(el('td', i >= 2 ? 'num' : null, c)); });
    tr.title = 'Replay from the takeoff';
    tr.addEventListener('click', function () { replayAt(Date.parse(f.takeoff)); });
    return tr;
  });
  const body = document.querySelector('#logbook tbody');
  body.replaceChildren.apply(body, rows);
}

function loadLogbook() {
  const day = $('logbook-date').value || today();
  return fetch('/api/logbook?date=' + encodeURIComponent(day), { cache: 'no-store' })
    .then(function (r) {
      if (r.status === 404) return null;
      return r.json().then(function (j) {
        if (!r.ok) throw new Error(j.error || r.status);
        return j;
      });
    })
    .then(function (book) {
      if (!book) return false;
      $('history').hidden = false;
      drawLogbook(book);
      return true;
    })
    .catch(function (err) { $('logbook-summary').textContent = 'The logbook cannot be read: ' + err.message; return true; });
}

// --- the coverage layers

const coverage = { cells: null, outline: null, timer: 0 };

function cellStyle(feature) {
  // Busier cells darker: the count on a logarithmic scale.
  const weight = Math.min(1, Math.log10(1 + feature.properties.count) / 3);
  return { className: 'coverage-cell', stroke: false, fillColor: '#1a6fd0', fillOpacity: 0.15 + 0.5 * weight };
}

function cellTitle(p) {
  return p.count + ' positions' + (typeof p.lowest_alt_m === 'number' ? ', lowest ' + p.lowest_alt_m + ' m' : '');
}

function drawCoverage(geo) {
  layers.coverage.clearLayers();
  if ($('coverage-cells').checked) {
    L.geoJSON(geo, {
      filter: function (f) { return f.properties.layer === 'cells'; },
      style: cellStyle,
      onEachFeature: function (f, layer) { layer.bindTooltip(cellTitle(f.properties)); },
    }).addTo(layers.coverage);
  }
  if ($('coverage-outline').checked) {
    L.geoJSON(geo, {
      filter: function (f) { return f.properties.layer === 'outline'; },
      style: function () { return { className: 'coverage-outline', color: '#c03070', weight: 2, fill: false }; },
      interactive: false,
    }).addTo(layers.coverage);
  }
}

function loadCoverage() {
  clearTimeout(coverage.timer);
  const on = $('coverage-cells').checked || $('coverage-outline').checked;
  if (!on) {
    layers.coverage.clearLayers();
    $('coverage-note').textContent = '';
    return;
  }
  let again = COVERAGE_REFRESH_MS;
  fetch('/api/coverage?period=' + $('coverage-period').value, { cache: 'no-store' })
    .then(function (r) {
      // 503: all time is still being read; asked again soon.
      if (r.status === 503) again = COVERAGE_RETRY_MS;
      return r.json().then(function (j) {
        if (!r.ok) throw new Error(j.error || r.status);
        return j;
      });
    })
    .then(function (geo) {
      drawCoverage(geo);
      const cells = geo.features.filter(function (f) { return f.properties.layer === 'cells'; }).length;
      $('coverage-note').textContent = cells + ' cells of about 1 km heard in';
    })
    .catch(function (err) {
      layers.coverage.clearLayers();
      $('coverage-note').textContent = err.message;
    })
    .finally(function () { coverage.timer = setTimeout(loadCoverage, again); });
}

// --- the replay: the day's positions from the store, stepped through

const replay = { day: null, from: 0, to: 0, positions: [], names: {}, next: null, loading: null, timer: 0 };

function dayStart() {
  return Date.parse(($('logbook-date').value || today()) + 'T00:00:00Z');
}

// Loads the day's positions up to `t`, a part (a bounded answer) at a time.
function loadUpTo(t) {
  const day = dayStart();
  if (replay.day !== day) {
    Object.assign(replay, { day: day, from: day, to: day + DAY_MS, positions: [], names: {}, next: day, loading: null });
  }
  if (replay.next === null || replay.next > t) return Promise.resolve();
  if (!replay.loading) {
    const from = replay.next;
    replay.loading = fetch('/api/history?from=' + from + '&to=' + replay.to, { cache: 'no-store' })
      .then(function (r) { return r.json(); })
      .then(function (h) {
        if (replay.day !== day || !Array.isArray(h.positions)) return;
        Array.prototype.push.apply(replay.positions, h.positions);
        Object.assign(replay.names, h.names || {});
        replay.next = typeof h.next_ms === 'number' ? h.next_ms : null;
      })
      .finally(function () { replay.loading = null; });
  }
  return replay.loading.then(function () { return loadUpTo(t); });
}

function bearing(a, b) {
  const r = Math.PI / 180;
  const y = Math.sin((b[3] - a[3]) * r) * Math.cos(b[2] * r);
  const x = Math.cos(a[2] * r) * Math.sin(b[2] * r) - Math.sin(a[2] * r) * Math.cos(b[2] * r) * Math.cos((b[3] - a[3]) * r);
  return (Math.atan2(y, x) / r + 360) % 360;
}

function distanceKm(lat1, lon1, lat2, lon2) {
  const r = Math.PI / 180;
  const a = Math.sin((lat2 - lat1) * r / 2) ** 2 + Math.cos(lat1 * r) * Math.cos(lat2 * r) * Math.sin((lon2 - lon1) * r / 2) ** 2;
  return 12742 * Math.asin(Math.sqrt(a));
}

// The senders as they were at `t`: each one's last position in the minutes
// before, as the snapshot's entries are.
function entriesAt(t) {
  const list = replay.positions;
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid][0] <= t) lo = mid + 1;
    else hi = mid;
  }
  const last = new Map();
  const before = new Map();
  for (let i = lo - 1; i >= 0 && list[i][0] > t - SHOWN_MS; i--) {
    const p = list[i];
    if (!last.has(p[1])) last.set(p[1], p);
    else if (!before.has(p[1])) before.set(p[1], p);
  }
  const entries = [];
  last.forEach(function (p, address) {
    const e = {
      address: address,
      manufacturer: parseInt(address.split(':')[0], 16),
      // Ground tracking has neither an aircraft type nor an altitude.
      kind: p[5] || typeof p[4] === 'number' ? 'aircraft' : 'ground',
      lat: p[2],
      lon: p[3],
      speed_kmh: p[6],
      climb_ms: p[7],
      online: true,
      first_heard_ms: p[0],
      last_heard_ms: p[0],
      last_position_ms: p[0],
      frames: 0,
      help: false,
    };
    if (replay.names[address]) e.name = replay.names[address];
    if (typeof p[4] === 'number') e.alt_m = p[4];
    if (p[5]) e.aircraft = p[5];
    const b = before.get(address);
    if (b && (b[2] !== p[2] || b[3] !== p[3])) e.heading_deg = Math.round(bearing(b, p));
    if (state.station) e.distance_km = distanceKm(state.station.lat, state.station.lon, p[2], p[3]);
    entries.push(e);
  });
  return entries;
}

function setTimeText(t) {
  $('replay-time').textContent = new Date(t).toISOString().slice(0, 19).replace('T', ' ') + ' UTC';
}

function showAt(t) {
  return loadUpTo(t).then(function () {
    if (!state.replaying) return;
    const base = state.live || {};
    applySnapshot(Object.assign({}, base, {
      now_ms: t,
      entries: entriesAt(t),
      thermals: [],
      receivers: [],
      messages: [],
      records: replay.positions.length,
    }));
    document.body.classList.add('replaying');
    setTimeText(t);
  });
}

function enterReplay() {
  if (state.replaying) return;
  state.replaying = true;
  // The live markers and their trails go: the past draws its own.
  Array.from(state.markers.keys()).forEach(dropMarker);
  $('replay-live').disabled = false;
  document.getElementById('status').textContent = 'replay';
  document.getElementById('status').className = 'status-wait';
}

function leaveReplay() {
  stopPlaying();
  if (!state.replaying) return;
  state.replaying = false;
  Array.from(state.markers.keys()).forEach(dropMarker);
  document.body.classList.remove('replaying');
  $('replay-live').disabled = true;
  $('replay-time').textContent = 'live';
  document.getElementById('status').textContent = 'live';
  document.getElementById('status').className = 'status-ok';
  if (state.live) applySnapshot(state.live);
  loadSnapshot();
}

function sliderTime() {
  return dayStart() + Number($('replay-slider').value) * 1000;
}

function replayAt(t) {
  const day = dayStart();
  if (!(t >= day && t < day + DAY_MS)) return;
  $('replay-slider').value = String(Math.round((t - day) / 1000));
  enterReplay();
  showAt(t);
}

function stopPlaying() {
  clearInterval(replay.timer);
  replay.timer = 0;
  $('replay-play').textContent = 'Play';
}

function togglePlay() {
  if (replay.timer) {
    stopPlaying();
    return;
  }
  enterReplay();
  $('replay-play').textContent = 'Pause';
  let busy = false;
  replay.timer = setInterval(function () {
    if (busy) return;
    const slider = $('replay-slider');
    const next = Number(slider.value) + PLAY_STEP_MS / 1000;
    if (next > Number(slider.max)) {
      stopPlaying();
      return;
    }
    slider.value = String(next);
    busy = true;
    showAt(sliderTime()).finally(function () { busy = false; });
  }, PLAY_TICK_MS);
}

export function startHistory() {
  $('logbook-date').value = today();
  $('logbook-date').max = today();
  loadLogbook().then(function (shown) {
    if (!shown) return; // no store: the section stays hidden
    $('logbook-date').addEventListener('change', function () {
      leaveReplay();
      loadLogbook();
    });
    for (const id of ['coverage-cells', 'coverage-outline', 'coverage-period']) $(id).addEventListener('change', loadCoverage);
    const slider = $('replay-slider');
    slider.min = '0';
    slider.max = String(DAY_MS / 1000 - STEP_S);
    slider.step = String(STEP_S);
    slider.value = String(Math.floor((Date.now() - dayStart()) / 1000 / STEP_S) * STEP_S);
    slider.addEventListener('input', function () {
      enterReplay();
      showAt(sliderTime());
    });
    $('replay-play').addEventListener('click', togglePlay);
    $('replay-live').addEventListener('click', leaveReplay);
    // The day's flights move on while it lasts.
    setInterval(function () { if (!state.replaying) loadLogbook(); }, COVERAGE_REFRESH_MS);
  });
}
