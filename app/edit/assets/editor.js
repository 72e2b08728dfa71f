// The editor's page. It draws the rollout pages exactly as the server's windows hold them and
// sends every action a person takes back as a request; the server answers with the new state of
// every control, which the page then shows. The page keeps no state of the map of its own.
'use strict';

const pageState = {
  pages: [],        // what the server last said, page by page
  elements: [],     // per page: the elements of its controls, in template order
  built: false,
  previewCount: 0,
  before: false,
  pending: 0,       // requests and preview images not yet back: tests wait for 0
  ended: false,
};

function setPending(delta) {
  pageState.pending += delta;
  document.documentElement.dataset.pending = String(pageState.pending);
}

function say(text, kind) {
  const status = document.querySelector('[data-status]');
  status.textContent = text;
  status.dataset.kind = kind || 'info';
}

// The editor's token, from the address the editor printed. Every request carries it in a header,
// which no other site's page can set, rather than in a cookie, which the browser would also send
// to any other server on this host.
const editorToken = new URLSearchParams(location.search).get('token') || '';

function fetchWithToken(path, init = {}) {
  return fetch(path, { ...init, headers: { ...(init.headers || {}), 'X-Tintrix-Token': editorToken } });
}

// Requests go one after another, in the order the person made them.
let queue = Promise.resolve();

// A request counts as pending from the moment it is asked for, also while it waits in the queue.
function call(method, path, body) {
  setPending(1);
  const run = async () => {
    try {
      const init = { method, headers: {} };
      if (body !== undefined) {
        init.headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(body);
      }
      const res = await fetchWithToken(path, init);
      const text = await res.text();
      if (!res.ok) {
        say(text.trim() || `${res.status} ${res.statusText}`, 'error');
        return null;
      }
      return JSON.parse(text);
    } catch (e) {
      if (!pageState.ended) say(`the editor does not answer (${e.message})`, 'error');
      return null;
    } finally {
      setPending(-1);
    }
  };
  const result = queue.then(run);
  queue = result.catch(() => null);
  return result;
}

// Sends a request that changes the map and shows what comes back; a refused one shows the state
// again, so that a control the person changed returns to what the window holds.
async function change(path, body) {
  const reply = await call('POST', path, body);
  if (!reply) {
    await refresh();
    return null;
  }
  show(reply);
  return reply;
}

function act(page, control, action, value, continues) {
  const body = { page, control, action };
  if (value !== undefined) body.value = value;
  if (continues) body.continues = true;
  return change('/api/action', body);
}

async function refresh() {
  const reply = await call('GET', '/api/state');
  if (reply) show(reply);
}

// --- Drawing -------------------------------------------------------------------------------------

function place(el, c) {
  el.style.left = `${c.x}px`;
  el.style.top = `${c.y}px`;
  el.style.width = `${c.w}px`;
  el.style.height = `${c.h}px`;
}

function hexOf(color) {
  return '#' + color.map((v) => {
    const b = Math.round(Math.min(1, Math.max(0, v)) * 255);
    return b.toString(16).padStart(2, '0');
  }).join('');
}

function colorOf(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16) / 255);
}

function makeSpinner(pageIndex, c) {
  const el = document.createElement('span');
  el.className = 'spinner';
  el.setAttribute('role', 'spinbutton');
  const up = document.createElement('span');
  up.className = 'arrow up';
  const down = document.createElement('span');
  down.className = 'arrow down';
  el.append(up, down);

  // Steps go to the server one request at a time; steps taken meanwhile are added up. The steps
  // of one drag or one held key continue the gesture that began it, which undo takes back at once.
  let owed = 0;
  let sending = false;
  let fresh = true;
  const send = async () => {
    if (sending || owed === 0) return;
    sending = true;
    const steps = owed;
    owed = 0;
    const continues = !fresh;
    fresh = false;
    await act(pageIndex, c.id, 'spin', steps, continues);
    sending = false;
    send();
  };
  const step = (n, continuing) => {
    if (el.hasAttribute('disabled')) return;
    if (!continuing && owed === 0) fresh = true;
    owed += n;
    send();
  };

  // Dragging up or down moves one step for every two pixels, as the host's spinners do; a press
  // that does not drag is a click on the upper or the lower arrow.
  let drag = null;
  el.addEventListener('pointerdown', (e) => {
    if (el.hasAttribute('disabled') || e.button !== 0) return;
    el.setPointerCapture(e.pointerId);
    drag = { startY: e.clientY, taken: 0, moved: false };
    fresh = true;
    e.preventDefault();
  });
  el.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const total = Math.trunc((drag.startY - e.clientY) / 2);
    if (total !== drag.taken) {
      step(total - drag.taken, drag.moved);
      drag.moved = true;
      drag.taken = total;
    }
  });
  el.addEventListener('pointerup', (e) => {
    if (!drag) return;
    const { moved } = drag;
    drag = null;
    if (moved) return;
    const r = el.getBoundingClientRect();
    step(e.clientY < r.top + r.height / 2 ? 1 : -1);
  });
  el.addEventListener('pointercancel', () => { drag = null; });
  el.addEventListener('keydown', (e) => {
    const steps = { ArrowUp: 1, ArrowDown: -1, PageUp: 10, PageDown: -10 }[e.key];
    if (steps) {
      step(steps, e.repeat);
      e.preventDefault();
    }
  });
  return el;
}

function makeControl(pageIndex, c) {
  let el;
  let holder;  // the element placed on the page, when the control sits inside it
  switch (c.kind) {
    case 'check box': {
      holder = document.createElement('label');
      holder.className = 'checkbox';
      el = document.createElement('input');
      el.type = 'checkbox';
      const caption = document.createElement('span');
      caption.className = 'caption';
      holder.append(el, caption);
      el.addEventListener('click', (e) => {
        e.preventDefault();  // the box shows what the window holds once the server has answered
        act(pageIndex, c.id, 'click');
      });
      break;
    }
    case 'push button':
      el = document.createElement('button');
      el.type = 'button';
      el.addEventListener('click', () => act(pageIndex, c.id, 'click'));
      break;
    case 'map button':
      el = document.createElement('button');
      el.type = 'button';
      el.className = 'map-button';
      el.addEventListener('click', () => chooseMap(pageIndex, c.id, el));
      break;
    case 'edit':
      el = document.createElement('input');
      el.type = 'text';
      el.spellcheck = false;
      el.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          el.dataset.entered = 'yes';
          typeValue(pageIndex, c.id, el.value);
        } else if (e.key === 'Escape') {
          refresh();
        }
      });
      el.addEventListener('change', () => {
        if (el.dataset.entered === 'yes') {
          delete el.dataset.entered;
          return;
        }
        typeValue(pageIndex, c.id, el.value);
      });
      el.addEventListener('input', () => { delete el.dataset.entered; });
      break;
    case 'spinner':
      el = makeSpinner(pageIndex, c);
      break;
    case 'combo box':
      el = document.createElement('select');
      el.addEventListener('change', () => act(pageIndex, c.id, 'pick', el.selectedIndex));
      break;
    case 'swatch':
      el = document.createElement('input');
      el.type = 'color';
      el.addEventListener('change', () => act(pageIndex, c.id, 'color', colorOf(el.value)));
      break;
    case 'group box': {
      el = document.createElement('div');
      el.className = 'groupbox';
      const caption = document.createElement('span');
      caption.className = 'caption';
      el.append(caption);
      break;
    }
    default:
      el = document.createElement('span');
      el.className = `label ${c.kind.replace(/\s+/g, '-')}`;
      break;
  }
  el.dataset.control = String(c.id);
  el.dataset.kind = c.kind;
  const placed = holder || el;
  placed.classList.add('control');
  place(placed, c);
  return { el, placed };
}

function update(item, c) {
  const { el, placed } = item;
  const focusable = ['check box', 'push button', 'map button', 'edit', 'spinner', 'combo box', 'swatch'];
  // Tab goes through the template's tab stops, skipping disabled controls as Windows does; a
  // disabled form control is skipped by the browser itself, a spinner needs telling.
  if (focusable.includes(c.kind)) el.tabIndex = c.tabstop && (c.enabled || c.kind !== 'spinner') ? 0 : -1;
  if (c.kind === 'spinner') el.setAttribute('aria-disabled', String(!c.enabled));
  if ('disabled' in el) el.disabled = !c.enabled;
  else if (c.enabled) el.removeAttribute('disabled');
  else el.setAttribute('disabled', '');
  placed.classList.toggle('disabled', !c.enabled);
  if (c.tooltip) el.title = c.tooltip;
  else el.removeAttribute('title');
  // Animated parameters look as the host shows them, and say so to the tests and to screen readers.
  if (c.animated) el.dataset.animated = 'true';
  else delete el.dataset.animated;

  switch (c.kind) {
    case 'check box':
      el.checked = c.checked;
      setCaption(placed, placed.querySelector('.caption'), c.text);
      break;
    case 'push button':
    case 'map button':
      el.textContent = c.text;
      break;
    case 'edit':
      if (el.value !== c.text) el.value = c.text;
      break;
    case 'spinner':
      el.setAttribute('aria-valuenow', String(c.value));
      el.setAttribute('aria-valuemin', String(c.min));
      el.setAttribute('aria-valuemax', String(c.max));
      el.dataset.step = String(c.step);
      break;
    case 'combo box': {
      const same = el.options.length === c.items.length &&
        c.items.every((t, i) => el.options[i].text === t);
      if (!same) {
        el.replaceChildren(...c.items.map((t, i) => new Option(t, String(i))));
      }
      el.selectedIndex = c.selected;
      break;
    }
    case 'swatch':
      el.value = hexOf(c.color);
      el.dataset.color = c.color.join(',');
      break;
    case 'group box':
      el.querySelector('.caption').textContent = c.text;
      break;
    default:
      setCaption(el, el, c.text);
      break;
  }
}

// --- Captions that fit --------------------------------------------------------------------------
// The template's rectangles are kept; a caption that the browser's font draws wider than the
// rectangle Windows' dialog font fills is drawn smaller until it fits on its line.

const FIT_SMALLEST = 7;

function setCaption(box, textEl, text) {
  if (textEl.textContent === text && box.dataset.fitted !== undefined) return;
  textEl.textContent = text;
  textEl.style.fontSize = '';
  delete box.dataset.fitted;
}

function fitCaption(box, textEl) {
  if (box.dataset.fitted !== undefined || box.offsetParent === null) return;
  let size = parseFloat(getComputedStyle(textEl).fontSize);
  while (box.scrollWidth > box.clientWidth + 0.5 && size > FIT_SMALLEST) {
    size -= 0.5;
    textEl.style.fontSize = `${size}px`;
  }
  box.dataset.fitted = String(size);
}

function fitCaptions() {
  pageState.elements.forEach((page) => {
    if (page.body.hidden) return;
    for (const { el, placed } of page.items) {
      const kind = el.dataset.kind;
      if (kind === 'check box') fitCaption(placed, placed.querySelector('.caption'));
      else if (kind.startsWith('label')) fitCaption(el, el);
    }
  });
}

function build(pages) {
  const box = document.querySelector('[data-rollouts]');
  box.replaceChildren();
  pageState.elements = pages.map((p, pageIndex) => {
    const rollout = document.createElement('section');
    rollout.className = 'rollout';
    rollout.dataset.rollout = p.title;
    const title = document.createElement('button');
    title.type = 'button';
    title.className = 'rollup-title';
    title.textContent = p.title;
    title.addEventListener('click', () => {
      change('/api/page', { page: pageIndex, open: !pageState.pages[pageIndex].open });
    });
    const body = document.createElement('div');
    body.className = 'page';
    body.style.width = `${p.width}px`;
    body.style.height = `${p.height}px`;
    const items = p.controls.map((c) => {
      const item = makeControl(pageIndex, c);
      body.append(item.placed);
      return item;
    });
    rollout.append(title, body);
    box.append(rollout);
    return { rollout, title, body, items };
  });
  pageState.built = true;
}

function show(state) {
  if (state.pages) {
    const shape = (pages) => pages.map((p) => p.title + ':' + p.controls.map((c) => c.id + c.kind).join(','));
    if (!pageState.built || shape(state.pages).join('|') !== shape(pageState.pages).join('|')) build(state.pages);
    pageState.pages = state.pages;
    state.pages.forEach((p, i) => {
      const page = pageState.elements[i];
      page.rollout.classList.toggle('rolled-up', !p.open);
      page.title.setAttribute('aria-expanded', String(p.open));
      page.body.hidden = !p.open;
      p.controls.forEach((c, k) => update(page.items[k], c));
    });
    fitCaptions();
    const slider = document.querySelector('[data-time="slider"]');
    slider.min = String(state.firstFrame);
    slider.max = String(state.lastFrame);
    slider.value = String(state.frame);
    document.querySelector('[data-time="frame"]').textContent = String(state.frame);
    const field = document.querySelector('[data-time="field"]');
    field.min = String(state.firstFrame);
    field.max = String(state.lastFrame);
    if (document.activeElement !== field) field.value = String(state.frame);
    showKeys(state);
    document.querySelector('[data-action="undo"]').disabled = !state.undo;
    document.querySelector('[data-action="redo"]').disabled = !state.redo;
    if (state.message) say(state.message, 'info');
    refreshPreviews();
    showColour(state);
    showGrading(state);
  }
  if (state.box) askPerson(state.box);
}

// A marker on the time line at every frame where a parameter has a key; a click goes to it.
function showKeys(state) {
  const box = document.querySelector('[data-keys]');
  const span = Math.max(1, state.lastFrame - state.firstFrame);
  pageState.keys = state.keys || [];
  pageState.frame = state.frame;
  box.replaceChildren(...(state.keys || []).map((f) => {
    const m = document.createElement('button');
    m.type = 'button';
    m.className = 'key';
    m.classList.toggle('current', f === state.frame);
    m.dataset.keyMarker = '';
    m.dataset.frame = String(f);
    m.title = `key at frame ${f}: click to go to it`;
    m.setAttribute('aria-label', `Go to the key at frame ${f}`);
    m.addEventListener('click', () => change('/api/time', { frame: f }));
    m.style.left = `${((f - state.firstFrame) / span) * 100}%`;
    return m;
  }));
}

// --- Typing feedback -------------------------------------------------------------------------------

function controlState(pageIndex, id) {
  return pageState.pages[pageIndex]?.controls.find((c) => c.id === id);
}

// A note beside a control about what became of what was typed; gone with the next action.
function note(pageIndex, id, text) {
  const page = pageState.elements[pageIndex];
  page.body.querySelectorAll('[data-note]').forEach((n) => n.remove());
  if (!text) return;
  const c = controlState(pageIndex, id);
  const n = document.createElement('span');
  n.className = 'note';
  n.dataset.note = '';
  n.dataset.for = String(id);
  n.setAttribute('role', 'status');
  n.textContent = text;
  n.style.left = `${c.x}px`;
  n.style.top = `${c.y + c.h + 1}px`;
  page.body.append(n);
}

// A limit as short as it can be written and still be the control's single-precision value.
function limitText(v) {
  const f = Math.fround(v);
  for (let digits = 1; digits < 9; ++digits) {
    const text = String(Number(f.toPrecision(digits)));
    if (Math.fround(Number(text)) === f) return text;
  }
  return String(f);
}

async function typeValue(pageIndex, id, text) {
  const was = controlState(pageIndex, id);
  const reply = await act(pageIndex, id, 'type', text);
  if (!reply || !was || was.min === undefined) {
    note(pageIndex, id, '');
    return;
  }
  const now = controlState(pageIndex, id);
  const trimmed = text.trim();
  const number = trimmed === '' ? NaN : Number(trimmed);
  if (!Number.isFinite(number)) {
    note(pageIndex, id, `"${text}" is not a number: ${now.text} kept`);
  } else if (Math.fround(number) > Math.fround(was.max)) {
    note(pageIndex, id, `${trimmed} is above the limit: ${limitText(was.max)} taken`);
  } else if (Math.fround(number) < Math.fround(was.min)) {
    note(pageIndex, id, `${trimmed} is below the limit: ${limitText(was.min)} taken`);
  } else {
    note(pageIndex, id, '');
  }
}

// --- Previews ------------------------------------------------------------------------------------

// An image element cannot send the token: the picture is fetched by script and shown from an
// object URL, whose predecessor is let go.
async function loadImage(img, url) {
  setPending(1);
  img.dataset.state = 'loading';
  img.dataset.wanted = url;
  try {
    const res = await fetchWithToken(url);
    const picture = res.ok ? await res.blob() : null;
    // A later picture asked for meanwhile is the one to show.
    if (picture && img.dataset.wanted === url) {
      const shown = URL.createObjectURL(picture);
      await new Promise((resolve) => {
        img.addEventListener('load', resolve, { once: true });
        img.addEventListener('error', resolve, { once: true });
        if (img.dataset.objectUrl) URL.revokeObjectURL(img.dataset.objectUrl);
        img.dataset.objectUrl = shown;
        img.src = shown;
      });
    }
  } catch (e) {
    // The editor has ended or does not answer: the calls say so.
  } finally {
    img.dataset.state = 'ready';
    setPending(-1);
  }
}

// The picture is the viewer's (viewer.js), asked for with the scopes once the state is shown.
function refreshPreviews() {
  const n = ++pageState.previewCount;
  loadImage(document.querySelector('[data-preview="sample"]'), `/api/preview/sample.png?n=${n}`);
}

// --- Message boxes and the map chooser ------------------------------------------------------------

function askPerson(box) {
  const dialog = document.querySelector('[data-box]');
  dialog.querySelector('[data-box-caption]').textContent = box.caption;
  dialog.querySelector('[data-box-text]').textContent = box.text;
  const buttons = dialog.querySelector('[data-box-buttons]');
  const names = { 'yes/no': ['yes', 'no'], 'yes/no/cancel': ['yes', 'no', 'cancel'], 'ok/cancel': ['ok', 'cancel'] };
  const answers = names[box.buttons] || ['ok'];
  buttons.replaceChildren(...answers.map((a) => {
    const b = document.createElement('button');
    b.type = 'submit';
    b.value = a;
    b.dataset.answer = a;
    b.textContent = a === 'ok' ? 'OK' : a[0].toUpperCase() + a.slice(1);
    return b;
  }));
  // Escape closes the box with the answer that changes nothing.
  const fallback = answers.includes('cancel') ? 'cancel' : answers.includes('no') ? 'no' : 'ok';
  whenAnswered(dialog, (answer) => change('/api/answer', { answer: answer || fallback }));
  dialog.showModal();
}

// Calls HANDLE once with the dialog's answer ('' for none), from the event that ends the dialog: the
// form's submit or the cancel of Escape. The close event comes only a task later, and until then
// the page would show nothing pending while the person's answer was not yet sent.
function whenAnswered(dialog, handle) {
  const form = dialog.querySelector('form');
  const finish = (answer) => {
    form.onsubmit = dialog.oncancel = dialog.onclose = null;
    handle(answer);
  };
  dialog.returnValue = '';
  form.onsubmit = (e) => finish(e.submitter ? e.submitter.value : '');
  dialog.oncancel = () => finish('');
  // Closed any other way; a close event of the dialog's previous opening finds it open again.
  dialog.onclose = () => { if (!dialog.open) finish(dialog.returnValue); };
}

function chooseMap(pageIndex, id, button) {
  const dialog = document.querySelector('[data-chooser]');
  const kind = dialog.querySelector('[data-chooser-kind]');
  const showFields = () => {
    dialog.querySelectorAll('[data-chooser-for]').forEach((f) => {
      f.hidden = f.dataset.chooserFor !== kind.value;
    });
  };
  kind.onchange = showFields;
  dialog.querySelector('[data-chooser-title]').textContent = button.title || button.textContent || 'Map';
  showFields();
  whenAnswered(dialog, (answer) => {
    if (answer !== 'ok') return;
    let spec = kind.value;
    if (spec === 'color') spec = colorOf(dialog.querySelector('[data-chooser-color]').value).join(',');
    else if (spec === 'bitmap') spec = 'bitmap:' + dialog.querySelector('[data-chooser-path]').value;
    act(pageIndex, id, 'map', spec);
  });
  dialog.showModal();
}

// --- Save, quit, time ------------------------------------------------------------------------------

async function save() {
  say('saving…', 'info');
  const reply = await call('POST', '/api/save', {});
  if (reply) {
    say(reply.message, 'saved');
  } else {
    const status = document.querySelector('[data-status]');
    status.textContent = 'not saved: ' + status.textContent;
  }
}

async function quit() {
  const reply = await call('POST', '/api/quit', {});
  if (!reply) return;
  pageState.ended = true;
  document.body.classList.add('ended');
  document.querySelectorAll('button, input, select').forEach((el) => { el.disabled = true; });
  say('The editor has ended; this page can be closed.', 'info');
}

// The key before or after the current frame, if any.
function nextKey(step) {
  const keys = pageState.keys || [];
  const f = pageState.frame;
  return step > 0 ? keys.find((k) => k > f) : [...keys].reverse().find((k) => k < f);
}

// Keys of the viewer and the time line, where no text is being typed; the page lists them.
const SHORTCUTS = {
  f: () => setZoom('fit'),
  1: () => setZoom(1),
  2: () => setZoom(2),
  0: () => setZoom(0.5),
  ']': () => setExposure(viewer.stops + 0.5),
  '[': () => setExposure(viewer.stops - 0.5),
  '\\': () => setExposure(0),
  m: () => setMarks(!viewer.marks),
  c: () => setClipView(!grading.clipView),
  '.': () => { const k = nextKey(1); if (k !== undefined) change('/api/time', { frame: k }); },
  ',': () => { const k = nextKey(-1); if (k !== undefined) change('/api/time', { frame: k }); },
};

function wire() {
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target;
    if (t.closest && t.closest('input[type="text"], input[type="number"], select, dialog')) return;
    const run = SHORTCUTS[e.key.toLowerCase()];
    if (!run) return;
    e.preventDefault();
    run();
  });
  document.querySelector('[data-action="save"]').addEventListener('click', save);
  document.querySelector('[data-action="quit"]').addEventListener('click', quit);
  document.querySelector('[data-action="undo"]').addEventListener('click', () => change('/api/undo', {}));
  document.querySelector('[data-action="redo"]').addEventListener('click', () => change('/api/redo', {}));
  document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey)) return;
    const key = e.key.toLowerCase();
    if (key === 's') {
      e.preventDefault();
      save();
    } else if ((key === 'z' || key === 'y') && !e.target.closest?.('dialog, [data-time="field"]')) {
      // The page's changes are undone, not the text of the control that has the focus.
      e.preventDefault();
      change(key === 'y' || e.shiftKey ? '/api/redo' : '/api/undo', {});
    }
  });
  const field = document.querySelector('[data-time="field"]');
  field.addEventListener('change', () => {
    const frame = Number(field.value);
    if (Number.isInteger(frame)) change('/api/time', { frame });
    else refresh();
  });
  document.querySelector('[data-preview-toggle="before"]').addEventListener('change', (e) => {
    pageState.before = e.target.checked;
    refreshView();
  });
  // The slider sends the frame it rests on; frames passed over while a request is out are skipped.
  const slider = document.querySelector('[data-time="slider"]');
  let sending = false;
  let wanted = null;
  const sendFrame = async () => {
    if (sending || wanted === null) return;
    sending = true;
    const frame = wanted;
    wanted = null;
    await change('/api/time', { frame });
    sending = false;
    sendFrame();
  };
  slider.addEventListener('input', () => {
    document.querySelector('[data-time="frame"]').textContent = slider.value;
    wanted = Number(slider.value);
    sendFrame();
  });
}

document.documentElement.dataset.pending = '0';
wire();
wireViewer();
wireGrading();
wireColour();
refresh();
