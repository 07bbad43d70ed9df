// Tarvo live map: the traffic snapshot at load, then the event stream
// (docs/http.md). Everything received goes into the page as text only
// (textContent), never as markup.
'use strict';

(function () {
  const TRAIL_POINTS = 20;
  const LINES_KEPT = 30;
  const RING_KM = [5, 10, 20, 50];
  const TYPES = ['other', 'paraglider', 'hangglider', 'balloon', 'glider', 'powered', 'helicopter', 'uav'];

  const state = {
    snapshot: null,
    nowMs: 0, // the receiver's time of the latest snapshot or record
    nowAt: Date.now(), // when nowMs was learnt, to age entries between updates
    entries: new Map(), // address -> entry of the latest snapshot
    lastRecords: new Map(), // address -> last record (object)
    markers: new Map(), // address -> {marker, icon, label, trail, points}
    thermals: [],
    thermalMarkers: [], // markers of the thermals, each with its label
    receiverMarkers: [], // markers of a merge's receiving stations, each with its label
    ringLabels: [], // {label, at} of the range rings
    selected: null,
    sort: { key: null, up: true },
    fitted: false,
    follow: true, // the view keeps the traffic in sight until the user moves the map
    lines: [],
  };

  function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function img(src, className) {
    const i = document.createElement('img');
    i.src = src;
    i.alt = '';
    if (className) i.className = className;
    return i;
  }

  // ---- the map ----
  const map = L.map('map', { zoomControl: true, worldCopyJump: true }).setView([46.5, 8.0], 8);
  const tiles = L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {
    maxZoom: 18,
    attribution: '&copy; OpenStreetMap contributors',
  });
  const tilesBox = document.getElementById('tiles');
  tilesBox.checked = localStorage.getItem('tarvo.tiles') !== 'off';
  if (tilesBox.checked) tiles.addTo(map);
  tilesBox.addEventListener('change', function () {
    if (tilesBox.checked) tiles.addTo(map);
    else map.removeLayer(tiles);
    localStorage.setItem('tarvo.tiles', tilesBox.checked ? 'on' : 'off');
  });
  L.control.scale({ metric: true, imperial: false }).addTo(map);

  const NorthArrow = L.Control.extend({
    options: { position: 'topright' },
    onAdd: function () {
      const box = el('div', 'north-arrow');
      box.title = 'North';
      box.appendChild(img('/icons/north.svg'));
      return box;
    },
  });
  new NorthArrow().addTo(map);

  const layers = {
    station: L.layerGroup().addTo(map),
    thermals: L.layerGroup().addTo(map),
    trails: L.layerGroup().addTo(map),
    receivers: L.layerGroup().addTo(map),
    traffic: L.layerGroup().addTo(map),
  };

  function elementIcon(className, size) {
    const root = el('div', 'mark');
    return { root: root, icon: L.divIcon({ className: className, html: root, iconSize: size, iconAnchor: [size[0] / 2, size[1] / 2] }) };
  }

  function drawStation(station) {
    layers.station.clearLayers();
    if (!station) return;
    const at = [station.lat_deg, station.lon_deg];
    const made = elementIcon('receiver', [24, 24]);
    made.root.appendChild(img('/icons/receiver.svg', 'icon'));
    L.marker(at, { icon: made.icon, title: 'Receiver', keyboard: false }).addTo(layers.station);
    state.ringLabels = [];
    for (const km of RING_KM) {
      L.circle(at, { radius: km * 1000, className: 'ring', fill: false, interactive: false }).addTo(layers.station);
      const labelIcon = elementIcon('ring-label', [40, 14]);
      const label = el('div', 'label', km + ' km');
      labelIcon.root.appendChild(label);
      const north = km / 111.2;
      const where = L.latLng(station.lat_deg + north, station.lon_deg);
      L.marker(where, { icon: labelIcon.icon, interactive: false, keyboard: false }).addTo(layers.station);
      state.ringLabels.push({ label: label, at: where });
    }
  }

  // ---- formatting ----
  function fmt(value, digits) {
    return typeof value === 'number' && isFinite(value) ? value.toFixed(digits) : '';
  }

  function ageText(ms) {
    if (!(ms >= 0)) return '';
    const s = Math.round(ms / 1000);
    if (s < 60) return s + ' s';
    if (s < 3600) return Math.floor(s / 60) + ' min';
    return Math.floor(s / 3600) + ' h';
  }

  function now() {
    return state.nowMs + (Date.now() - state.nowAt);
  }

  function nameOf(e) {
    return e.name ? e.name : e.address;
  }

  function typeOf(e) {
    if (e.kind === 'aircraft') return e.aircraft || 'other';
    if (e.kind === 'ground') return e.ground_state || 'ground';
    if (e.kind === 'station') return e.weather && hasWind(e.weather) ? 'weather station' : 'ground station';
    return 'unknown';
  }

  function hasWind(w) {
    return typeof w.wind_speed_kmh === 'number' || typeof w.wind_heading_deg === 'number';
  }

  function weatherText(w) {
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

  // ---- markers ----
  function iconFile(e) {
    if (e.help) return '/icons/help.svg';
    if (e.kind === 'aircraft') return '/icons/' + (TYPES.indexOf(e.aircraft) >= 0 ? e.aircraft : 'other') + '.svg';
    if (e.kind === 'ground') return '/icons/ground.svg';
    if (e.kind === 'station') return e.weather && hasWind(e.weather) ? '/icons/wind.svg' : '/icons/station.svg';
    return '/icons/other.svg';
  }

  function rotation(e) {
    if (e.help) return 0;
    if (e.kind === 'aircraft' && typeof e.heading_deg === 'number') return e.heading_deg;
    // The arrow points where the wind blows to.
    if (e.kind === 'station' && e.weather && typeof e.weather.wind_heading_deg === 'number') return e.weather.wind_heading_deg + 180;
    return 0;
  }

  function labelLines(e) {
    const lines = [nameOf(e)];
    if (e.kind === 'station' && e.weather) {
      const w = weatherText(e.weather);
      if (w) lines.push(w);
    } else if (typeof e.alt_m === 'number') {
      lines.push(e.alt_m + ' m');
    }
    if (e.help) lines.push('HELP: ' + (e.ground_state || 'distress'));
    if (e.heard_by && e.heard_by.length > 1) lines.push('heard by ' + e.heard_by.length);
    return lines;
  }

  function updateMarker(e) {
    if (typeof e.lat_deg !== 'number' || typeof e.lon_deg !== 'number') return;
    const at = [e.lat_deg, e.lon_deg];
    let m = state.markers.get(e.address);
    if (!m) {
      const made = elementIcon('craft', [28, 28]);
      const icon = img(iconFile(e), 'icon');
      const label = el('div', 'label');
      made.root.append(icon, label);
      const marker = L.marker(at, { icon: made.icon, keyboard: false, riseOnHover: true }).addTo(layers.traffic);
      marker.on('click', function () { select(e.address, false); });
      const trail = L.polyline([], { className: 'trail', interactive: false }).addTo(layers.trails);
      m = { marker: marker, root: made.root, icon: icon, label: label, trail: trail, points: [], file: iconFile(e) };
      state.markers.set(e.address, m);
    }
    const last = m.points[m.points.length - 1];
    if (!last || last[0] !== at[0] || last[1] !== at[1]) {
      m.points.push(at);
      if (m.points.length > TRAIL_POINTS) m.points.shift();
      m.trail.setLatLngs(m.points);
      m.marker.setLatLng(at);
    }
    const file = iconFile(e);
    if (file !== m.file) {
      m.icon.src = file;
      m.file = file;
    }
    m.icon.style.transform = 'rotate(' + rotation(e) + 'deg)';
    const text = labelLines(e);
    if (m.label.childNodes.length !== text.length || Array.prototype.some.call(m.label.childNodes, function (n, i) { return n.textContent !== text[i]; })) {
      m.label.replaceChildren.apply(m.label, text.map(function (t) { return el('div', null, t); }));
    }
    m.root.classList.toggle('help', !!e.help);
    m.root.classList.toggle('selected', state.selected === e.address);
    m.root.dataset.address = e.address;
    m.marker.setZIndexOffset(e.help ? 1000 : 0);
  }

  function dropMarker(address) {
    const m = state.markers.get(address);
    if (!m) return;
    layers.traffic.removeLayer(m.marker);
    layers.trails.removeLayer(m.trail);
    state.markers.delete(address);
  }

  function drawThermals(thermals) {
    layers.thermals.clearLayers();
    state.thermalMarkers = [];
    for (const t of thermals) {
      const made = elementIcon('thermal', [22, 22]);
      made.root.appendChild(img('/icons/thermal.svg', 'icon'));
      const label = el('div', 'label', '+' + fmt(t.climb_ms, 1) + ' m/s ' + t.alt_m + ' m');
      made.root.appendChild(label);
      // Interactive, so that a hover shows a label that waits for room.
      const marker = L.marker([t.lat_deg, t.lon_deg], { icon: made.icon, keyboard: false }).addTo(layers.thermals);
      state.thermalMarkers.push({ marker: marker, label: label });
    }
  }

  // ---- the receiving stations of a merge (docs/mqtt.md) ----
  // Each that says where it stands, from its retained status; an offline one
  // is greyed. Its title says what its status says.
  function receiverTitle(r) {
    const parts = [r.station, r.online ? 'online' : 'offline'];
    if (r.version) parts.push('tarvo ' + r.version);
    if (typeof r.uptime_s === 'number') parts.push('up ' + ageText(r.uptime_s * 1000));
    if (typeof r.records === 'number') parts.push(r.records + ' lines');
    if (typeof r.dropped === 'number' && r.dropped > 0) parts.push(r.dropped + ' lost while its broker was away');
    return parts.join(', ');
  }

  function drawReceivers(receivers) {
    layers.receivers.clearLayers();
    state.receiverMarkers = [];
    for (const r of receivers) {
      if (typeof r.lat_deg !== 'number' || typeof r.lon_deg !== 'number') continue;
      const made = elementIcon('receiver', [22, 22]);
      made.root.classList.toggle('offline', !r.online);
      made.root.dataset.station = r.station;
      made.root.appendChild(img('/icons/receiver.svg', 'icon'));
      const label = el('div', 'label', r.online ? r.station : r.station + ' (offline)');
      made.root.appendChild(label);
      const marker = L.marker([r.lat_deg, r.lon_deg], { icon: made.icon, title: receiverTitle(r), keyboard: false })
        .addTo(layers.receivers);
      state.receiverMarkers.push({ marker: marker, label: label });
    }
  }

  // ---- labels: shown only where they have room ----
  // Placed in order of importance (help calls, the selection, labels already
  // shown so that they do not flicker, then the server's order: nearest
  // first), each beside its marker (right, left, above or below: the first
  // place inside the map that covers no marker and no label placed before
  // it). The rest wait for a hover or a tap. Help calls and the selection are
  // shown even without room; the others make way. It runs at once after every
  // change (not in a later frame), so that no frame shows labels unplaced.
  const LABEL_GAP = 2;
  const LABEL_PLACES = ['right', 'left', 'above', 'below'];

  // The label's box for a place, in the map's pixels, as style.css puts it.
  function labelBox(it, place) {
    const p = it.p;
    const reach = it.half + LABEL_GAP;
    if (place === 'centre') return { x: p.x - it.w / 2, y: p.y - it.half, w: it.w, h: it.h };
    if (place === 'right') return { x: p.x + reach, y: p.y - it.half, w: it.w, h: it.h };
    if (place === 'left') return { x: p.x - reach - it.w, y: p.y - it.half, w: it.w, h: it.h };
    if (place === 'above') return { x: p.x - it.w / 2, y: p.y - reach - it.h, w: it.w, h: it.h };
    return { x: p.x - it.w / 2, y: p.y + reach, w: it.w, h: it.h };
  }

  function placeLabels() {
    const items = [];
    const add = function (label, at, half, rank, places) {
      items.push({ label: label, at: at, half: half, rank: rank, places: places, order: items.length });
    };
    state.entries.forEach(function (e, address) {
      const m = state.markers.get(address);
      if (!m) return;
      const shown = !m.label.classList.contains('crowded');
      add(m.label, m.marker.getLatLng(), 14, e.help ? 0 : address === state.selected ? 1 : shown ? 2 : 3, LABEL_PLACES);
    });
    for (const t of state.thermalMarkers) add(t.label, t.marker.getLatLng(), 11, 4, LABEL_PLACES);
    for (const r of state.receiverMarkers) add(r.label, r.marker.getLatLng(), 11, 4, LABEL_PLACES);
    for (const r of state.ringLabels) add(r.label, r.at, 7, 5, ['centre']);
    items.sort(function (a, b) { return a.rank - b.rank || a.order - b.order; });

    // Every size is read before any class changes, so the page lays out once.
    const size = map.getSize();
    for (const it of items) {
      it.p = map.latLngToContainerPoint(it.at);
      it.w = it.label.offsetWidth;
      it.h = it.label.offsetHeight;
    }
    // The markers themselves come first: a label never hides one.
    const taken = [];
    const iconBox = function (at, half) {
      const p = map.latLngToContainerPoint(at);
      taken.push({ x: p.x - half, y: p.y - half, w: 2 * half, h: 2 * half });
    };
    if (state.station) iconBox(L.latLng(state.station.lat_deg, state.station.lon_deg), 12);
    state.markers.forEach(function (m) { iconBox(m.marker.getLatLng(), 14); });
    for (const t of state.thermalMarkers) iconBox(t.marker.getLatLng(), 11);
    for (const r of state.receiverMarkers) iconBox(r.marker.getLatLng(), 11);
    const inside = function (box) {
      return box.x >= 0 && box.y >= 0 && box.x + box.w <= size.x && box.y + box.h <= size.y;
    };
    const free = function (box) {
      return taken.every(function (o) {
        return box.x + box.w + LABEL_GAP <= o.x || o.x + o.w + LABEL_GAP <= box.x ||
          box.y + box.h + LABEL_GAP <= o.y || o.y + o.h + LABEL_GAP <= box.y;
      });
    };
    for (const it of items) {
      const boxes = it.places.map(function (place) { return labelBox(it, place); });
      let i = boxes.findIndex(function (box) { return inside(box) && free(box); });
      if (i < 0 && it.rank <= 1) i = Math.max(0, boxes.findIndex(inside));
      it.place = i >= 0 ? it.places[i] : null;
      if (it.place) taken.push(boxes[i]);
    }
    for (const it of items) {
      it.label.classList.toggle('crowded', !it.place);
      for (const place of LABEL_PLACES.slice(1)) it.label.classList.toggle(place, it.place === place);
    }
  }

  // ---- the table ----
  const sortKeys = {
    name: function (e) { return nameOf(e).toLowerCase(); },
    type: function (e) { return typeOf(e); },
    alt: function (e) { return e.alt_m; },
    speed: function (e) { return e.speed_kmh; },
    climb: function (e) { return e.climb_ms; },
    distance: function (e) { return e.distance_km; },
    age: function (e) { return -e.last_heard_ms; },
  };

  function sortedEntries() {
    const list = Array.from(state.entries.values());
    const key = state.sort.key;
    if (!key) return list; // the server's order: help calls first
    const get = sortKeys[key];
    const dir = state.sort.up ? 1 : -1;
    return list.sort(function (a, b) {
      if (a.help !== b.help) return a.help ? -1 : 1;
      const x = get(a);
      const y = get(b);
      if (x === y) return 0;
      if (x === undefined) return 1;
      if (y === undefined) return -1;
      return x < y ? -dir : dir;
    });
  }

  const tbody = document.querySelector('#traffic tbody');

  // Rows are kept and updated in place, so that a click is never lost to a
  // row replaced between the press and the release.
  const rowsByAddress = new Map();

  function rowFor(address) {
    let tr = rowsByAddress.get(address);
    if (!tr) {
      tr = el('tr');
      tr.dataset.address = address;
      for (let i = 0; i < 7; i++) tr.appendChild(el('td', i >= 2 ? 'num' : null, ''));
      tr.addEventListener('click', function () { select(address, true); });
      rowsByAddress.set(address, tr);
    }
    return tr;
  }

  function drawTable() {
    const list = sortedEntries();
    const keep = new Set();
    list.forEach(function (e, index) {
      keep.add(e.address);
      const tr = rowFor(e.address);
      tr.classList.toggle('help', !!e.help);
      tr.classList.toggle('selected', state.selected === e.address);
      const cells = [
        nameOf(e),
        typeOf(e),
        typeof e.alt_m === 'number' ? String(e.alt_m) : '',
        fmt(e.speed_kmh, 0),
        fmt(e.climb_ms, 1),
        fmt(e.distance_km, 1),
        ageText(now() - e.last_heard_ms),
      ];
      cells.forEach(function (c, i) {
        if (tr.cells[i].textContent !== c) tr.cells[i].textContent = c;
      });
      if (tbody.rows[index] !== tr) tbody.insertBefore(tr, tbody.rows[index] || null);
    });
    rowsByAddress.forEach(function (tr, address) {
      if (!keep.has(address)) {
        tr.remove();
        rowsByAddress.delete(address);
      }
    });
  }

  document.querySelectorAll('#traffic th').forEach(function (th) {
    th.addEventListener('click', function () {
      const key = th.dataset.sort;
      if (state.sort.key === key) state.sort.up = !state.sort.up;
      else state.sort = { key: key, up: true };
      document.querySelectorAll('#traffic th').forEach(function (h) {
        h.classList.toggle('sorted-up', h === th && state.sort.up);
        h.classList.toggle('sorted-down', h === th && !state.sort.up);
      });
      drawTable();
    });
  });

  // ---- the selection ----
  function flatten(prefix, value, out) {
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      for (const k of Object.keys(value)) flatten(prefix ? prefix + '.' + k : k, value[k], out);
    } else {
      out.push([prefix, Array.isArray(value) ? JSON.stringify(value) : String(value)]);
    }
  }

  function drawDetails() {
    const box = document.getElementById('details');
    const e = state.selected && state.entries.get(state.selected);
    if (!e) {
      box.hidden = true;
      return;
    }
    box.hidden = false;
    document.getElementById('details-title').textContent = nameOf(e) + ' (' + e.address + ')';
    const fields = [['heard', ageText(now() - e.last_heard_ms) + ' ago']];
    const entry = Object.assign({}, e);
    delete entry.last_record;
    flatten('', entry, fields);
    const record = state.lastRecords.get(e.address) || e.last_record;
    if (record) flatten('last record', record, fields);
    const dl = document.getElementById('details-fields');
    const items = [];
    for (const f of fields) {
      items.push(el('dt', null, f[0]), el('dd', null, f[1]));
    }
    dl.replaceChildren.apply(dl, items);
  }

  function select(address, centre) {
    state.selected = address;
    const e = state.entries.get(address);
    if (centre && e && typeof e.lat_deg === 'number') {
      stopFollowing();
      map.panTo([e.lat_deg, e.lon_deg]);
    }
    drawTable();
    drawDetails();
    state.markers.forEach(function (m, a) { m.root.classList.toggle('selected', a === address); });
    placeLabels();
  }

  // ---- help calls ----
  function drawHelp() {
    const banner = document.getElementById('help-banner');
    const calls = Array.from(state.entries.values()).filter(function (e) { return e.help; });
    if (calls.length === 0) {
      banner.hidden = true;
      banner.replaceChildren();
      document.body.classList.remove('has-help');
      return;
    }
    const items = calls.map(function (e) {
      const b = el('button', 'help-call');
      let text = 'HELP CALL: ' + nameOf(e) + ' — ' + (e.ground_state || 'distress');
      if (typeof e.lat_deg === 'number') text += ' at ' + e.lat_deg.toFixed(5) + ', ' + e.lon_deg.toFixed(5);
      b.textContent = text;
      b.addEventListener('click', function () { select(e.address, true); });
      return b;
    });
    banner.replaceChildren.apply(banner, items);
    banner.hidden = false;
    document.body.classList.add('has-help');
  }

  // ---- messages and lines ----
  function drawMessages(messages) {
    const list = document.getElementById('message-list');
    const items = messages.slice().reverse().map(function (m) {
      const li = el('li');
      const from = state.entries.get(m.from);
      li.append(el('span', 'from', from ? nameOf(from) : m.from), el('span', 'text', m.text));
      return li;
    });
    list.replaceChildren.apply(list, items);
  }

  // ---- sending ----
  // The frames this station sent (by any path) and what became of them.
  const OUTCOMES = {
    queued: 'queued', accepted: 'OK', ack: 'ACK', nack: 'NACK', refused: 'ERR',
    'no answer': 'no answer', 'no acknowledgement': 'no ACK', 'not written': 'not written',
  };
  function drawSent(sent) {
    document.getElementById('sent').hidden = sent.length === 0;
    const list = document.getElementById('sent-list');
    const items = sent.slice().reverse().map(function (f) {
      const li = el('li');
      li.dataset.outcome = f.outcome;
      const what = f.what + (f.to ? ' to ' + f.to : '');
      li.append(el('span', 'from', what), el('span', 'text', f.text || ''));
      const outcome = (OUTCOMES[f.outcome] || f.outcome) + (f.answer && f.outcome !== 'accepted' ? ' ' + f.answer : '');
      li.append(el('span', 'outcome outcome-' + f.outcome.replace(/ /g, '-'), outcome));
      return li;
    });
    list.replaceChildren.apply(list, items);
  }

  const TOKEN_KEY = 'tarvo.sendToken';
  function showTokenField() {
    document.getElementById('send-token-row').hidden = sessionStorage.getItem(TOKEN_KEY) !== null;
  }
  showTokenField();
  document.getElementById('send-form').addEventListener('submit', function (ev) {
    ev.preventDefault();
    const result = document.getElementById('send-result');
    const tokenBox = document.getElementById('send-token');
    if (tokenBox.value.trim() !== '') {
      sessionStorage.setItem(TOKEN_KEY, tokenBox.value.trim());
      tokenBox.value = '';
      showTokenField();
    }
    const token = sessionStorage.getItem(TOKEN_KEY);
    if (token === null) {
      showTokenField();
      result.textContent = 'Enter the token tarvo-cli printed when it started.';
      return;
    }
    const body = { text: document.getElementById('send-text').value, ack: document.getElementById('send-ack').checked };
    const to = document.getElementById('send-to').value.trim();
    if (to !== '') body.to = to;
    result.textContent = 'sending...';
    fetch('/api/send', {
      method: 'POST',
      cache: 'no-store',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },
      body: JSON.stringify(body),
    }).then(function (r) {
      return r.json().catch(function () { return {}; }).then(function (answer) {
        if (r.status === 202) {
          result.textContent = 'Queued as #' + answer.id + '; the outcome shows under Sent.';
          document.getElementById('send-text').value = '';
          return;
        }
        if (r.status === 401) {
          // A wrong token is asked for again.
          sessionStorage.removeItem(TOKEN_KEY);
          showTokenField();
        }
        const why = typeof answer.error === 'string' ? answer.error : '';
        result.textContent = 'Refused (' + r.status + ')' + (why ? ': ' + why : '');
      });
    }).catch(function () { result.textContent = 'No answer from the receiver.'; });
  });

  function addLine(record) {
    if (typeof record.line !== 'string') return;
    state.lines.unshift(record.line);
    if (state.lines.length > LINES_KEPT) state.lines.pop();
  }

  let linesDirty = false;
  function drawLines() {
    if (!linesDirty) return;
    linesDirty = false;
    const list = document.getElementById('line-list');
    list.replaceChildren.apply(list, state.lines.map(function (l) { return el('li', null, l); }));
  }

  // ---- applying data ----
  function applySnapshot(s) {
    state.snapshot = s;
    if (typeof s.now_ms === 'number' && s.now_ms > 0) {
      state.nowMs = s.now_ms;
      state.nowAt = Date.now();
    }
    const first = !state.fitted;
    if (first || JSON.stringify(s.station) !== JSON.stringify(state.station)) {
      state.station = s.station;
      drawStation(s.station);
    }
    const seen = new Set();
    state.entries = new Map();
    for (const e of s.entries || []) {
      state.entries.set(e.address, e);
      if (e.last_record) state.lastRecords.set(e.address, e.last_record);
      seen.add(e.address);
      updateMarker(e);
    }
    // Before any record arrives, the senders' last lines stand in.
    if (state.lines.length === 0) {
      state.lines = (s.entries || [])
        .filter(function (e) { return e.last_record && typeof e.last_record.line === 'string'; })
        .sort(function (a, b) { return b.last_heard_ms - a.last_heard_ms; })
        .slice(0, LINES_KEPT)
        .map(function (e) { return e.last_record.line; });
      linesDirty = true;
    }
    state.markers.forEach(function (m, a) { if (!seen.has(a)) dropMarker(a); });
    state.lastRecords.forEach(function (r, a) { if (!seen.has(a)) state.lastRecords.delete(a); });
    drawThermals(s.thermals || []);
    drawReceivers(s.receivers || []);
    drawTable();
    drawDetails();
    drawHelp();
    drawMessages(s.messages || []);
    document.getElementById('send').hidden = s.sending !== true;
    drawSent(s.sent || []);
    document.getElementById('counts').textContent =
      state.entries.size + ' senders, ' + (s.records || 0) + ' lines';
    keepInView(false);
    placeLabels();
  }

  // ---- the view ----
  // Until the user moves the map, the view keeps what is shown in sight: it
  // fits the receiver, the senders and the thermals when one of them is
  // outside, or when they would fit a closer view with room to spare (not on
  // every update, so the map stays still while they are in sight, and does not
  // go in and out at the edge of a zoom level). The fit button brings the
  // following back.
  const EDGE = 16; // a marker this close to the edge counts as outside
  const FIT_PADDING = 40; // on each side
  const CLOSER_PADDING = 120; // on each side, to go one level closer
  const FIT_MAX_ZOOM = 13;
  const SINGLE_ZOOM = 11;

  function shownPoints() {
    const points = [];
    if (state.station) points.push(L.latLng(state.station.lat_deg, state.station.lon_deg));
    state.markers.forEach(function (m) { points.push(m.marker.getLatLng()); });
    for (const t of state.thermalMarkers) points.push(t.marker.getLatLng());
    for (const r of state.receiverMarkers) points.push(r.marker.getLatLng());
    return points;
  }

  function keepInView(always) {
    if (!state.follow && !always) return;
    const points = shownPoints();
    if (points.length === 0) return;
    const bounds = L.latLngBounds(points);
    const single = bounds.getNorthEast().equals(bounds.getSouthWest());
    if (state.fitted && !always) {
      const size = map.getSize();
      const inside = points.every(function (at) {
        const p = map.latLngToContainerPoint(at);
        return p.x >= EDGE && p.y >= EDGE && p.x <= size.x - EDGE && p.y <= size.y - EDGE;
      });
      const closer = single ? SINGLE_ZOOM
        : Math.min(FIT_MAX_ZOOM, map.getBoundsZoom(bounds, false, L.point(2 * CLOSER_PADDING, 2 * CLOSER_PADDING)));
      if (inside && closer <= map.getZoom()) return;
    }
    state.fitted = true;
    if (single) map.setView(bounds.getCenter(), SINGLE_ZOOM);
    else map.fitBounds(bounds, { padding: [FIT_PADDING, FIT_PADDING], maxZoom: FIT_MAX_ZOOM });
  }

  function stopFollowing() {
    state.follow = false;
    fitButton.setAttribute('aria-pressed', 'false');
  }

  const FitControl = L.Control.extend({
    options: { position: 'topleft' },
    onAdd: function () {
      const box = el('div', 'leaflet-bar fit-control');
      const button = el('button', null, '⤢');
      button.type = 'button';
      button.title = 'Keep all traffic in view';
      button.setAttribute('aria-label', button.title);
      button.setAttribute('aria-pressed', 'true');
      L.DomEvent.disableClickPropagation(box);
      button.addEventListener('click', function () {
        state.follow = true;
        button.setAttribute('aria-pressed', 'true');
        keepInView(true);
      });
      box.appendChild(button);
      return box;
    },
  });
  const fitButton = new FitControl().addTo(map).getContainer().firstChild;

  // What the user does to the view ends the following: a drag, the wheel, a
  // double click, the keys, a pinch, a box zoom or the zoom buttons (whose
  // clicks Leaflet keeps from bubbling: caught on the way down).
  const mapBox = map.getContainer();
  map.on('dragstart boxzoomend', stopFollowing);
  mapBox.addEventListener('wheel', stopFollowing, { passive: true });
  mapBox.addEventListener('dblclick', stopFollowing);
  mapBox.addEventListener('keydown', stopFollowing);
  mapBox.addEventListener('touchstart', function (ev) { if (ev.touches.length > 1) stopFollowing(); }, { passive: true });
  map.zoomControl.getContainer().addEventListener('click', stopFollowing, true);
  map.on('zoomend moveend', placeLabels);
  // The map's box changes without a window resize too (the help banner, the
  // phone's layout): Leaflet learns its new size here.
  new ResizeObserver(function () {
    map.invalidateSize({ pan: false });
    keepInView(false);
    placeLabels();
  }).observe(mapBox);

  function applyRecord(r) {
    if (r.time) {
      const t = Date.parse(r.time);
      if (!isNaN(t) && t > state.nowMs) {
        state.nowMs = t;
        state.nowAt = Date.now();
      }
    }
    if (typeof r.src === 'string') state.lastRecords.set(r.src, r);
    addLine(r);
    linesDirty = true;
  }

  function setStatus(text, ok) {
    const s = document.getElementById('status');
    s.textContent = text;
    s.className = ok ? 'status-ok' : 'status-wait';
  }

  function loadSnapshot() {
    return fetch('/api/snapshot', { cache: 'no-store' })
      .then(function (r) { return r.json(); })
      .then(applySnapshot)
      .catch(function () { setStatus('no answer from the receiver', false); });
  }

  function connect() {
    const source = new EventSource('/api/stream');
    source.addEventListener('open', function () {
      setStatus('live', true);
      loadSnapshot();
    });
    source.addEventListener('error', function () { setStatus('reconnecting', false); });
    source.addEventListener('snapshot', function (ev) {
      try { applySnapshot(JSON.parse(ev.data)); } catch (err) { /* a broken event is skipped */ }
    });
    source.addEventListener('record', function (ev) {
      try { applyRecord(JSON.parse(ev.data)); } catch (err) { /* a broken event is skipped */ }
    });
  }

  // Ages and the line list move on between updates.
  setInterval(function () {
    drawLines();
    if (state.snapshot) {
      drawTable();
      drawDetails();
    }
  }, 1000);
  setInterval(drawLines, 250);

  loadSnapshot().then(connect);
})();
