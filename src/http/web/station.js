// The station panel: the station's health from /api/status, in the side
// panel's "Station" section, every 5 s. Text only (textContent): the port's
// and the journal's names are the user's, shown as they are.
const fields = document.getElementById('station-fields');

function bytes(n) {
  if (n === null || n === undefined) return '–';
  const units = ['B', 'KiB', 'MiB', 'GiB', 'TiB'];
  let i = 0;
  while (n >= 1024 && i < units.length - 1) { n /= 1024; i++; }
  return (i === 0 ? n : n.toFixed(1)) + ' ' + units[i];
}

function duration(s) {
  const d = Math.floor(s / 86400), h = Math.floor(s / 3600) % 24, m = Math.floor(s / 60) % 60;
  return (d ? d + ' d ' : '') + (d || h ? h + ' h ' : '') + m + ' min';
}

function ago(ms) {
  if (ms === null || ms === undefined) return 'never';
  const s = Math.max(0, Math.round((Date.now() - ms) / 1000));
  return s < 120 ? s + ' s ago' : Math.round(s / 60) + ' min ago';
}

function show(s) {
  const records = Object.values(s.records).reduce(function (a, b) { return a + b; }, 0);
  const errors = Object.values(s.errors).reduce(function (a, b) { return a + b; }, 0);
  const rows = [
    ['Input', s.input.name + ' (' + s.input.state + ')', 'station-input'],
    ['Up', duration(s.uptime_s) + ', version ' + s.version],
    ['Last line', ago(s.last_line)],
    ['Lines', s.lines + ', records ' + records + ', errors ' + errors, 'station-lines'],
    ['Journal', s.journal ? s.journal.file + ', ' + bytes(s.journal.bytes) : 'none'],
    ['Free disk', bytes(s.free_disk_bytes)],
  ];
  if (s.input.lost || s.input.silence_reopens)
    rows.push(['Reopened', s.input.lost + ' lost, ' + s.input.silence_reopens + ' after silence']);
  if (s.ogn)
    rows.push(['OGN', s.ogn.state + ', sent ' + s.ogn.sent + ', dropped ' + s.ogn.dropped]);
  // The weather gateway: one row per station and service. The answer is
  // the service's own words: text only, like everything here.
  (s.weather || []).forEach(function (w) {
    rows.push(['Weather ' + w.station + ' to ' + w.service + ' (' + w.station_id + ')',
      'sent ' + w.sent + ' (last measured ' + ago(w.last_measured_ms) + ', sent ' + ago(w.last_sent_ms) +
      '), refused ' + w.refused + ', withheld ' + w.withheld + ', failed ' + w.failed +
      (w.last_answer ? '; last answer: ' + w.last_answer : '')]);
  });
  fields.replaceChildren();
  rows.forEach(function (r) {
    const dt = document.createElement('dt');
    dt.textContent = r[0];
    const dd = document.createElement('dd');
    dd.textContent = r[1];
    if (r[2]) dd.id = r[2];
    fields.append(dt, dd);
  });
}

function poll() {
  fetch('/api/status', { cache: 'no-store' })
    .then(function (r) { return r.ok ? r.json() : null; })
    .then(function (s) { if (s) show(s); })
    .catch(function () {})
    .finally(function () { setTimeout(poll, 5000); });
}

export function startStationPanel() {
  poll();
}
