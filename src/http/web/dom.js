// Building the page's elements, and the formats its numbers are shown in.
// Received text only ever goes in as textContent, never as markup.

export function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

export function img(src, className) {
  const i = document.createElement('img');
  i.src = src;
  i.alt = '';
  if (className) i.className = className;
  return i;
}

export function fmt(value, digits) {
  return typeof value === 'number' && isFinite(value) ? value.toFixed(digits) : '';
}

export function ageText(ms) {
  if (!(ms >= 0)) return '';
  const s = Math.round(ms / 1000);
  if (s < 60) return s + ' s';
  if (s < 3600) return Math.floor(s / 60) + ' min';
  return Math.floor(s / 3600) + ' h';
}
