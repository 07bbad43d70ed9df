// Sending a message through the receiver (docs/send.md), and the frames this
// station sent (by any path) with what became of them.
import { el } from './dom.js';

const OUTCOMES = {
  queued: 'queued', accepted: 'OK', ack: 'ACK', nack: 'NACK', refused: 'ERR',
  'no answer': 'no answer', 'no acknowledgement': 'no ACK', 'not written': 'not written',
};

export function drawSent(sent) {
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

// The send form is shown only where the station sends.
export function showSending(on) {
  document.getElementById('send').hidden = on !== true;
}

// The token lives for the browser tab's session only.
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
