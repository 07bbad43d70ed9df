// Labels shown only where they have room.
//
// Placed in order of importance (help calls, the selection, labels already
// shown so that they do not flicker, then the server's order: nearest
// first), each beside its marker (right, left, above or below: the first
// place inside the map that covers no marker and no label placed before
// it). The rest wait for a hover or a tap. Help calls and the selection are
// shown even without room; the others make way. It runs at once after every
// change (not in a later frame), so that no frame shows labels unplaced.
import { map } from './map.js';
import { state } from './state.js';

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

export function placeLabels() {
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
  if (state.station) iconBox(L.latLng(state.station.lat, state.station.lon), 12);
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
