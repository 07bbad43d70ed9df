// The traffic table: one row a sender, sorted by the column the user picked
// (help calls always first), or in the server's order.
import { ageText, el, fmt } from './dom.js';
import { select } from './panels.js';
import { nameOf, now, state, typeOf } from './state.js';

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

export function drawTable() {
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
