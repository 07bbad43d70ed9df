// The map itself: tiles (switched off and on by the user), scale, north
// arrow, the layers the other modules draw in, and the receiver with its
// range rings.
import { el, img } from './dom.js';
import { state } from './state.js';

const RING_KM = [5, 10, 20, 50];

export const map = L.map('map', { zoomControl: true, worldCopyJump: true }).setView([46.5, 8.0], 8);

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

export const layers = {
  coverage: L.layerGroup().addTo(map), // under everything else (history.js)
  station: L.layerGroup().addTo(map),
  thermals: L.layerGroup().addTo(map),
  trails: L.layerGroup().addTo(map),
  receivers: L.layerGroup().addTo(map),
  traffic: L.layerGroup().addTo(map),
};

// A marker's icon as an element of its own, so that its parts (icon, label)
// can be changed in place.
export function elementIcon(className, size) {
  const root = el('div', 'mark');
  return { root: root, icon: L.divIcon({ className: className, html: root, iconSize: size, iconAnchor: [size[0] / 2, size[1] / 2] }) };
}

export function drawStation(station) {
  layers.station.clearLayers();
  if (!station) return;
  const at = [station.lat, station.lon];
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
    const where = L.latLng(station.lat + north, station.lon);
    L.marker(where, { icon: labelIcon.icon, interactive: false, keyboard: false }).addTo(layers.station);
    state.ringLabels.push({ label: label, at: where });
  }
}
