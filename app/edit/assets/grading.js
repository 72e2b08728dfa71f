// The grading tools around the rollouts: the probe through the stages, the scopes of the graded
// picture, the wipe and the clip view. The server computes every number; the page draws them.
'use strict';

const grading = {
  picture: { width: 0, height: 0 },  // the picture at its full size, which the probe and scopes read
  probe: null,                       // {x, y} of the probed pixel, or null
  wipe: 0,                           // 0..1: the share of the picture, from the left, shown before
  clipView: false,
  beforeLoaded: false,
};

const STAGE_TITLES = {
  source: 'Source', pre: 'Pre-process', hsl: 'HSL', hsv: 'HSV', rgba: 'RGBA', post: 'Post-process', result: 'Result',
};

// Called with every state the server sends.
function showGrading(state) {
  if (state.picture) {
    const resized = state.picture.width !== grading.picture.width || state.picture.height !== grading.picture.height;
    grading.picture = state.picture;
    if (resized) viewResized();
  }
  refreshView();
  refreshScopes();
  if (grading.probe) probeAt(grading.probe.x, grading.probe.y);
}

// --- Probe ---------------------------------------------------------------------------------------

async function probeAt(x, y) {
  grading.probe = { x, y };
  const reply = await call('GET', `/api/probe?x=${x}&y=${y}&exposure=${viewer.stops}`);
  if (!reply) return;
  const probe = document.querySelector('[data-probe]');
  probe.hidden = false;
  probe.dataset.x = String(reply.x);
  probe.dataset.y = String(reply.y);
  probe.querySelector('[data-probe-where]').textContent = `at ${reply.x}, ${reply.y}`;
  const rows = reply.stages.map(({ stage, rgba, display, bytes }) => {
    const tr = document.createElement('tr');
    tr.dataset.stage = stage;
    tr.dataset.rgba = rgba;
    tr.dataset.display = display;
    const th = document.createElement('th');
    th.textContent = STAGE_TITLES[stage] || stage;
    tr.append(th);
    const values = rgba.split(' ');
    for (const v of values) {
      const td = document.createElement('td');
      td.className = 'num';
      td.textContent = v;
      tr.append(td);
    }
    // The colour as the viewer shows it, through the same exposure and display as the picture.
    const sw = document.createElement('td');
    const chip = document.createElement('span');
    chip.className = 'chip';
    chip.dataset.chip = '';
    chip.style.background = `rgb(${bytes.join(',')})`;
    sw.append(chip);
    const shown = document.createElement('td');
    shown.className = 'num shown';
    shown.textContent = display.split(' ').slice(0, 3).map((v) => Number(v).toFixed(4)).join(' ');
    shown.title = 'The colour as the view shows it (display values)';
    tr.append(sw, shown);
    return tr;
  });
  probe.querySelector('[data-probe-rows]').replaceChildren(...rows);
  placeProbeMark();
}

function placeProbeMark() {
  const mark = document.querySelector('[data-probe-mark]');
  if (!grading.probe || !grading.picture.width) return;
  mark.hidden = false;
  mark.style.left = `${(grading.probe.x + 0.5 - viewer.x) * viewer.scale}px`;
  mark.style.top = `${(grading.probe.y + 0.5 - viewer.y) * viewer.scale}px`;
}

// --- Scopes --------------------------------------------------------------------------------------

// The scopes are of the whole picture, or of the window in view when the person asks for that.
function scopesOfView() { return document.querySelector('[data-scope-of]').value === 'view'; }

async function refreshScopes() {
  const n = pageState.previewCount;
  const win = scopesOfView() ? windowInView() : null;
  const where = win ? `&x=${win.x}&y=${win.y}&w=${win.w}&h=${win.h}` : '';
  loadImage(document.querySelector('[data-scope="waveform"]'), `/api/scope/parade.png?n=${n}${where}`);
  loadImage(document.querySelector('[data-scope="vectorscope"]'), `/api/scope/vectorscope.png?n=${n}${where}`);
  const reply = await call('GET', `/api/scopes?n=${n}${where}`);
  if (!reply) return;
  // The histogram reads the grade's own values (the working space's), where 0.18 and 1.0 mean
  // scene grey and diffuse white; the parade and the vectorscope read what the display shows.
  if (reply.reads) {
    document.querySelectorAll('[data-scope-reads]').forEach((el) => {
      el.textContent = reply.reads[el.dataset.scopeReads] || '';
    });
  }
  const figure = document.querySelector('[data-scope="histogram"]');
  figure.dataset.bins = JSON.stringify(reply.histogram);
  figure.dataset.stops = JSON.stringify(reply.stops);
  // Above 1 the histogram is drawn in stops, so that bright values keep their shape.
  const hdr = reply.aboveOne > 0;
  figure.dataset.scale = hdr ? 'stops' : 'linear';
  const bad = reply.nonFinite;
  const total = bad.r + bad.g + bad.b;
  figure.dataset.nonfinite = JSON.stringify(bad);
  figure.querySelector('[data-nonfinite]').textContent =
    total ? `(not finite in the grade's result: R ${bad.r}, G ${bad.g}, B ${bad.b}; pixels ${bad.luma})` : '';
  // The picture's note, as apply makes it: how many pixels, the first, the likely cause.
  const note = document.querySelector('[data-nonfinite-note]');
  note.textContent = reply.nonFiniteNote;
  note.hidden = !reply.nonFiniteNote;
  figure.querySelector('[data-histogram-scale]').textContent = hdr
    ? `in stops, ${reply.stops.lowest} to +${reply.stops.lowest + 16}` : '0 to 1';
  drawHistogram(figure.querySelector('canvas'), hdr ? reply.stops : reply.histogram);
  drawHistogramGraticule(figure.querySelector('[data-graticule]'), hdr ? reply.stops : null);
}

function drawHistogram(canvas, bins) {
  const g = canvas.getContext('2d');
  const w = canvas.width;
  const h = canvas.height;
  g.fillStyle = '#1b1b1b';
  g.fillRect(0, 0, w, h);
  // Square-root heights, so that a tall spike leaves the rest readable.
  const most = Math.max(1, ...['r', 'g', 'b', 'luma'].flatMap((k) => bins[k]));
  const scale = (count) => h * Math.sqrt(count / most);
  g.globalCompositeOperation = 'lighter';
  for (const [key, colour] of [['r', '#c03030'], ['g', '#30b030'], ['b', '#3050d0']]) {
    g.fillStyle = colour;
    bins[key].forEach((count, i) => {
      const bh = scale(count);
      g.fillRect((i * w) / 256, h - bh, w / 256, bh);
    });
  }
  g.globalCompositeOperation = 'source-over';
  g.strokeStyle = '#e0e0e0';
  g.beginPath();
  bins.luma.forEach((count, i) => {
    const x = ((i + 0.5) * w) / 256;
    const y = h - scale(count);
    if (i === 0) g.moveTo(x, y);
    else g.lineTo(x, y);
  });
  g.stroke();
}

// The bin (0..256, fractional) of the histogram in stops where value V falls: 16 bins a stop from
// 2^LOWEST, each a sixteenth of its stop's range, as the server counts them.
function stopPosition(v, stops) {
  const e = Math.floor(Math.log2(v));
  return (e - stops.lowest) * stops.perStop + (v / 2 ** e - 1) * stops.perStop;
}

const SVG = 'http://www.w3.org/2000/svg';

function svgLine(svg, x1, y1, x2, y2, cls, data) {
  const l = document.createElementNS(SVG, 'line');
  Object.entries({ x1, y1, x2, y2 }).forEach(([k, v]) => l.setAttribute(k, String(v)));
  l.setAttribute('class', cls);
  Object.entries(data || {}).forEach(([k, v]) => { l.dataset[k] = v; });
  svg.append(l);
  return l;
}

function svgText(svg, x, y, text, anchor = 'start') {
  const t = document.createElementNS(SVG, 'text');
  t.setAttribute('x', String(x));
  t.setAttribute('y', String(y));
  t.setAttribute('text-anchor', anchor);
  t.textContent = text;
  svg.append(t);
}

// The histogram's scale: lines at 0, 25, 50, 75 and 100% of its range; in stops, the marks of
// 18% grey and of 1.0 as well. The svg's coordinates are the canvas's 256 bins across.
function drawHistogramGraticule(svg, stops) {
  svg.replaceChildren();
  svg.setAttribute('viewBox', '0 0 256 100');
  for (const level of [0, 25, 50, 75, 100]) {
    const x = level * 2.56;
    svgLine(svg, x, 0, x, 100, 'grid', { level: String(level) });
    const text = stops ? `${stops.lowest + (16 * level) / 100}` : `${level}%`;
    svgText(svg, Math.min(252, Math.max(2, x + 2)), 9, text, level === 100 ? 'end' : 'start');
  }
  if (!stops) return;
  for (const [value, name] of [[0.18, '0.18'], [1, '1.0']]) {
    const x = stopPosition(value, stops);
    svgLine(svg, x, 0, x, 100, 'mark', { mark: name });
    svgText(svg, x + 2, 96, name);
  }
}

// The parade's scale: 0 to 100% of the display, bottom to top, the same in each panel.
function drawParadeGraticule(svg) {
  svg.replaceChildren();
  svg.setAttribute('viewBox', '0 0 384 128');
  for (const level of [0, 25, 50, 75, 100]) {
    const y = 128 - (level * 128) / 100;
    svgLine(svg, 0, y, 384, y, 'grid', { level: String(level) });
    svgText(svg, 2, Math.max(9, y - 2), `${level}%`);
  }
}

// BT.709 chroma of a colour as the vectorscope plots it: Cb to the right, Cr up, each -0.5 .. 0.5.
function chromaOf([r, g, b]) {
  const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return { cb: (b - y) / 1.8556, cr: (r - y) / 1.5748 };
}

const TARGETS = {
  R: [0.75, 0, 0], Y: [0.75, 0.75, 0], G: [0, 0.75, 0], C: [0, 0.75, 0.75], B: [0, 0, 0.75], M: [0.75, 0, 0.75],
};

// The vectorscope's graticule: rings at 25, 50, 75 and 100% of the chroma of the 75% colours'
// greatest, the axes, a box at each of the six 75% BT.709 colours and the line skin tones fall on.
function drawVectorGraticule(svg) {
  svg.replaceChildren();
  svg.setAttribute('viewBox', '0 0 256 256');
  const at = ({ cb, cr }) => ({ x: (cb + 0.5) * 256, y: (0.5 - cr) * 256 });
  svgLine(svg, 0, 128, 256, 128, 'grid', { level: 'axis' });
  svgLine(svg, 128, 0, 128, 256, 'grid', { level: 'axis' });
  const most = Math.max(...Object.values(TARGETS).map((c) => Math.hypot(chromaOf(c).cb, chromaOf(c).cr)));
  for (const level of [25, 50, 75, 100]) {
    const ring = document.createElementNS(SVG, 'circle');
    ring.setAttribute('cx', '128');
    ring.setAttribute('cy', '128');
    ring.setAttribute('r', String((most * 256 * level) / 100));
    ring.setAttribute('class', 'grid');
    ring.dataset.level = String(level);
    svg.append(ring);
  }
  // Skin tones of every complexion lie near one line, some 123 degrees round from +Cb.
  const angle = (123 * Math.PI) / 180;
  svgLine(svg, 128, 128, 128 + 128 * Math.cos(angle), 128 - 128 * Math.sin(angle), 'skin', { skin: '' });
  for (const [name, colour] of Object.entries(TARGETS)) {
    const c = chromaOf(colour);
    const p = at(c);
    const box = document.createElementNS(SVG, 'rect');
    box.setAttribute('x', String(p.x - 5));
    box.setAttribute('y', String(p.y - 5));
    box.setAttribute('width', '10');
    box.setAttribute('height', '10');
    box.setAttribute('class', 'target');
    box.dataset.target = name;
    box.dataset.cb = c.cb.toFixed(6);
    box.dataset.cr = c.cr.toFixed(6);
    svg.append(box);
    svgText(svg, p.x + 7, p.y + 4, name);
  }
}

// --- Wipe and clip view --------------------------------------------------------------------------

// The wipe lies across the picture as it is shown in the view: the share of it, from the left,
// shown before.
function shownRect() {
  const view = document.querySelector('[data-view]').getBoundingClientRect();
  const img = document.querySelector('[data-preview="image"]').getBoundingClientRect();
  const left = Math.max(view.left, img.left);
  const right = Math.min(view.right, img.right);
  return { view, left, width: Math.max(1, right - left) };
}

function placeWipe() {
  const { view, left, width } = shownRect();
  const handle = document.querySelector('[data-wipe]');
  const at = left - view.left + grading.wipe * width;
  handle.style.left = `${at}px`;
  const before = document.querySelector('[data-preview="before"]');
  const r = before.getBoundingClientRect();
  const cut = r.width ? Math.min(100, Math.max(0, ((r.right - (view.left + at)) / r.width) * 100)) : 100;
  before.style.clipPath = `inset(0 ${cut}% 0 0)`;
}

function setWipe(position) {
  grading.wipe = Math.min(1, Math.max(0, position));
  const handle = document.querySelector('[data-wipe]');
  handle.dataset.position = grading.wipe.toFixed(4);
  handle.setAttribute('aria-valuenow', String(Math.round(grading.wipe * 100)));
  placeWipe();
}

function setClipView(on) {
  grading.clipView = on;
  const button = document.querySelector('[data-action="clip-view"]');
  button.setAttribute('aria-pressed', String(on));
  const overlay = document.querySelector('[data-preview="clip"]');
  overlay.hidden = !on;
  document.querySelector('[data-legend="clamps"]').hidden = !on;
  if (on) refreshView();
}

function setWholeBefore(on) {
  const box = document.querySelector('[data-preview-toggle="before"]');
  box.checked = on;
  pageState.before = on;
  refreshView();
}

function wireGrading() {
  const picture = document.querySelector('[data-picture]');
  const handle = document.querySelector('[data-wipe]');
  // Where the whole picture fits (or with Shift) a press probes and a drag moves the probe; in a
  // picture larger than the view a drag pans, and a press that does not move probes.
  let probing = false;
  let pan = null;
  picture.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target === handle) return;
    picture.setPointerCapture(e.pointerId);
    e.preventDefault();
    if (!e.shiftKey && !viewFitsPicture()) {
      pan = startPan(e);
      return;
    }
    const p = pixelAt(e);
    if (!p) return;
    probing = true;
    probeAt(p.x, p.y);
  });
  // While dragging, the probe follows; pixels passed over while a probe is out are skipped.
  let out = false;
  let wanted = null;
  picture.addEventListener('pointermove', async (e) => {
    if (pan) {
      movePan(pan, e);
      return;
    }
    if (!probing) return;
    const p = pixelAt(e);
    if (!p || (grading.probe && p.x === grading.probe.x && p.y === grading.probe.y)) return;
    wanted = p;
    if (out) return;
    out = true;
    while (wanted) {
      const next = wanted;
      wanted = null;
      await probeAt(next.x, next.y);
    }
    out = false;
  });
  picture.addEventListener('pointerup', (e) => {
    if (pan && !pan.moved) {
      const p = pixelAt(e);
      if (p) probeAt(p.x, p.y);
    }
    pan = null;
    probing = false;
  });
  picture.addEventListener('pointercancel', () => { pan = null; probing = false; });

  let wiping = false;
  handle.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    wiping = true;
    handle.setPointerCapture(e.pointerId);
    e.preventDefault();
    e.stopPropagation();
  });
  handle.addEventListener('pointermove', (e) => {
    if (!wiping) return;
    const { left, width } = shownRect();
    setWipe((e.clientX - left) / width);
  });
  handle.addEventListener('pointerup', () => { wiping = false; });
  handle.addEventListener('pointercancel', () => { wiping = false; });
  handle.addEventListener('keydown', (e) => {
    const by = { ArrowLeft: -0.05, ArrowRight: 0.05, Home: -1, End: 1 }[e.key];
    if (by !== undefined) {
      setWipe(grading.wipe + by);
      e.preventDefault();
    }
  });
  setWipe(0);

  document.querySelector('[data-action="clip-view"]').addEventListener('click', () => setClipView(!grading.clipView));
  document.querySelector('[data-scope-of]').addEventListener('change', refreshScopes);
  drawParadeGraticule(document.querySelector('[data-graticule="parade"]'));
  drawVectorGraticule(document.querySelector('[data-graticule="vectorscope"]'));
  // B shows the whole picture before the map and back, where no text is being typed.
  document.addEventListener('keydown', (e) => {
    if (e.key.toLowerCase() !== 'b' || e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target;
    if (t.closest && t.closest('input[type="text"], input[type="number"], select, dialog')) return;
    e.preventDefault();
    setWholeBefore(!pageState.before);
  });
}
