// The side panels about the traffic: the selected sender's details, the
// banner of help calls, and the last messages.
import { ageText, el } from './dom.js';
import { placeLabels } from './labels.js';
import { map } from './map.js';
import { nameOf, now, state } from './state.js';
import { drawTable } from './table.js';
import { stopFollowing } from './view.js';

function flatten(prefix, value, out) {
  if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
    for (const k of Object.keys(value)) flatten(prefix ? prefix + '.' + k : k, value[k], out);
  } else {
    out.push([prefix, Array.isArray(value) ? JSON.stringify(value) : String(value)]);
  }
}

export function drawDetails() {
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

export function select(address, centre) {
  state.selected = address;
  const e = state.entries.get(address);
  if (centre && e && typeof e.lat === 'number') {
    stopFollowing();
    map.panTo([e.lat, e.lon]);
  }
  drawTable();
  drawDetails();
  state.markers.forEach(function (m, a) { m.root.classList.toggle('selected', a === address); });
  placeLabels();
}

export function drawHelp() {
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
    if (typeof e.lat === 'number') text += ' at ' + e.lat.toFixed(5) + ', ' + e.lon.toFixed(5);
    b.textContent = text;
    b.addEventListener('click', function () { select(e.address, true); });
    return b;
  });
  banner.replaceChildren.apply(banner, items);
  banner.hidden = false;
  document.body.classList.add('has-help');
}

export function drawMessages(messages) {
  const list = document.getElementById('message-list');
  const items = messages.slice().reverse().map(function (m) {
    const li = el('li');
    const from = state.entries.get(m.from);
    li.append(el('span', 'from', from ? nameOf(from) : m.from), el('span', 'text', m.text));
    return li;
  });
  list.replaceChildren.apply(list, items);
}
