// The colour spaces of the picture: pickers for the space its file is in, the space the map grades
// in, and the display and view it is shown through, listed as the server's config holds them. The
// server checks every choice and converts; the page only sends what the person picked.
'use strict';

const colourPickers = ['from', 'working', 'display', 'view', 'look'];

function colourPicker(which) {
  return document.querySelector(`[data-colour="${which}"]`);
}

// Fills SELECT with ITEMS ([value, text] pairs) unless it holds them already, and selects VALUE.
function fillPicker(select, items, value) {
  const same = select.options.length === items.length &&
    items.every(([v, t], i) => select.options[i].value === v && select.options[i].text === t);
  if (!same) select.replaceChildren(...items.map(([v, t]) => new Option(t, v)));
  select.value = value;
}

// Called with every state the server sends.
function showColour(state) {
  if (state.exposure) document.querySelector('[data-exposure-acts]').textContent = `on ${state.exposure}`;
  const pipeline = document.querySelector('[data-colour-pipeline]');
  pipeline.hidden = !state.colour;
  if (state.colour) {
    const c = state.colour;
    pipeline.textContent = `${c.from} → ${c.working} (graded) → ${c.display}, ${c.view}` +
      (c.look ? `, look ${c.look}` : '');
    pipeline.title = 'The picture\'s space, the space the map grades in, and the display and view it is shown through';
  }
  const box = document.querySelector('[data-colour-spaces]');
  const s = state.spaces;
  box.hidden = !s;
  if (!s) return;
  box.title = `Colour spaces of ${s.config}`;
  const names = s.names.map((n) => [n, n]);
  fillPicker(colourPicker('from'), [['', s.file ? `As the file says (${s.file})` : 'As the file says (it names none)'],
    ...names], s.from);
  fillPicker(colourPicker('working'), [['', 'None: the values as stored'], ...names], s.working);
  fillPicker(colourPicker('display'), s.displays.map((d) => [d.name, d.name]), s.display);
  const display = s.displays.find((d) => d.name === s.display);
  fillPicker(colourPicker('view'), (display ? display.views : []).map((v) => [v, v]), s.view);
  fillPicker(colourPicker('look'), [['', 'The view\'s own'], ...s.looks.map((l) => [l, l])], s.look);
  // Without a working space the values are graded and shown as stored, through no display. The
  // picture's space can be picked first, for a file that names none.
  for (const which of ['display', 'view', 'look']) colourPicker(which).disabled = !s.working;
  const clamp = document.querySelector('[data-colour-clamp]');
  clamp.checked = s.clampNegative;
  clamp.disabled = !s.working;
}

function wireColour() {
  for (const which of colourPickers) {
    const select = colourPicker(which);
    select.addEventListener('change', () => {
      // The picture before the map is shown anew through the spaces chosen.
      grading.beforeLoaded = false;
      change('/api/colour', { [which]: select.value });
    });
  }
  const clamp = document.querySelector('[data-colour-clamp]');
  clamp.addEventListener('change', () => change('/api/colour', { clampNegative: clamp.checked }));
}
