// Tarvo live map. Each module draws one part of the page (docs/http.md says
// which); this one starts the data flowing. Everything received goes into
// the page as text only (textContent), never as markup.
import { startHistory } from './history.js';
import { startStationPanel } from './station.js';
import { start } from './stream.js';

start();
startStationPanel();
startHistory();
