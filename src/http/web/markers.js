// The senders on the map (icon, heading, label, trail), the thermals, and the
// receiving stations of a merge (docs/mqtt.md).
import { ageText, el, fmt, img } from './dom.js';
import { elementIcon, layers } from './map.js';
import { select } from './panels.js';
import { TYPES, hasWind, nameOf, state, weatherText } from './state.js';

const TRAIL_POINTS = 20;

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

export function updateMarker(e) {
  if (typeof e.lat !== 'number' || typeof e.lon !== 'number') return;
  const at = [e.lat, e.lon];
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

export function dropMarker(address) {
  const m = state.markers.get(address);
  if (!m) return;
  layers.traffic.removeLayer(m.marker);
  layers.trails.removeLayer(m.trail);
  state.markers.delete(address);
}

export function drawThermals(thermals) {
  layers.thermals.clearLayers();
  state.thermalMarkers = [];
  for (const t of thermals) {
    const made = elementIcon('thermal', [22, 22]);
    made.root.appendChild(img('/icons/thermal.svg', 'icon'));
    const label = el('div', 'label', '+' + fmt(t.climb_ms, 1) + ' m/s ' + t.alt_m + ' m');
    made.root.appendChild(label);
    // Interactive, so that a hover shows a label that waits for room.
    const marker = L.marker([t.lat, t.lon], { icon: made.icon, keyboard: false }).addTo(layers.thermals);
    state.thermalMarkers.push({ marker: marker, label: label });
  }
}

// Each receiving station that says where it stands, from its retained
// status; an offline one is greyed. Its title says what its status says.
function receiverTitle(r) {
  const parts = [r.station, r.online ? 'online' : 'offline'];
  if (r.version) parts.push('tarvo ' + r.version);
  if (typeof r.uptime_s === 'number') parts.push('up ' + ageText(r.uptime_s * 1000));
  if (typeof r.records === 'number') parts.push(r.records + ' lines');
  if (typeof r.dropped === 'number' && r.dropped > 0) parts.push(r.dropped + ' lost while its broker was away');
  return parts.join(', ');
}

export function drawReceivers(receivers) {
  layers.receivers.clearLayers();
  state.receiverMarkers = [];
  for (const r of receivers) {
    if (typeof r.lat !== 'number' || typeof r.lon !== 'number') continue;
    const made = elementIcon('receiver', [22, 22]);
    made.root.classList.toggle('offline', !r.online);
    made.root.dataset.station = r.station;
    made.root.appendChild(img('/icons/receiver.svg', 'icon'));
    const label = el('div', 'label', r.online ? r.station : r.station + ' (offline)');
    made.root.appendChild(label);
    const marker = L.marker([r.lat, r.lon], { icon: made.icon, title: receiverTitle(r), keyboard: false })
      .addTo(layers.receivers);
    state.receiverMarkers.push({ marker: marker, label: label });
  }
}
