// The view. Until the user moves the map, it keeps what is shown in sight:
// it fits the receiver, the senders and the thermals when one of them is
// outside, or when they would fit a closer view with room to spare (not on
// every update, so the map stays still while they are in sight, and does not
// go in and out at the edge of a zoom level). The fit button brings the
// following back.
import { el } from './dom.js';
import { placeLabels } from './labels.js';
import { map } from './map.js';
import { state } from './state.js';

const EDGE = 16; // a marker this close to the edge counts as outside
const FIT_PADDING = 40; // on each side
const CLOSER_PADDING = 120; // on each side, to go one level closer
const FIT_MAX_ZOOM = 13;
const SINGLE_ZOOM = 11;

function shownPoints() {
  const points = [];
  if (state.station) points.push(L.latLng(state.station.lat, state.station.lon));
  state.markers.forEach(function (m) { points.push(m.marker.getLatLng()); });
  for (const t of state.thermalMarkers) points.push(t.marker.getLatLng());
  for (const r of state.receiverMarkers) points.push(r.marker.getLatLng());
  return points;
}

export function keepInView(always) {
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

export function stopFollowing() {
  state.follow = false;
  fitButton.setAttribute('aria-pressed', 'false');
}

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
