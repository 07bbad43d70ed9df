// The data: the traffic snapshot at load, then the event stream
// (docs/http.md), applied to every part of the page.
import { el } from './dom.js';
import { placeLabels } from './labels.js';
import { drawStation } from './map.js';
import { drawReceivers, drawThermals, dropMarker, updateMarker } from './markers.js';
import { drawDetails, drawHelp, drawMessages } from './panels.js';
import { drawSent, showSending } from './sending.js';
import { state } from './state.js';
import { drawTable } from './table.js';
import { keepInView } from './view.js';

const LINES_KEPT = 30;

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

// Draws a snapshot: the receiver's, or one the replay made of the store's
// positions (history.js).
export function applySnapshot(s) {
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
  showSending(s.sending);
  drawSent(s.sent || []);
  document.getElementById('counts').textContent =
    state.entries.size + ' senders, ' + (s.records || 0) + ' lines';
  keepInView(false);
  placeLabels();
}

function applyRecord(r) {
  if (state.replaying) return;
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

// While the replay shows the past, the live snapshots are kept, not drawn.
function liveSnapshot(s) {
  state.live = s;
  if (!state.replaying) applySnapshot(s);
}

export function loadSnapshot() {
  return fetch('/api/snapshot', { cache: 'no-store' })
    .then(function (r) { return r.json(); })
    .then(liveSnapshot)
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
    try { liveSnapshot(JSON.parse(ev.data)); } catch (err) { /* a broken event is skipped */ }
  });
  source.addEventListener('record', function (ev) {
    try { applyRecord(JSON.parse(ev.data)); } catch (err) { /* a broken event is skipped */ }
  });
}

export function start() {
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
}
