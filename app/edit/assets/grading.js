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
  if (state.picture) grading.picture = state.picture;
  refreshScopes();
  if (grading.probe) probeAt(grading.probe.x, grading.probe.y);
  if (grading.clipView) loadImage(document.querySelector('[data-preview="clip"]'), `/api/preview/clip.png?n=${pageState.previewCount}`);
  if (!grading.beforeLoaded) {
    grading.beforeLoaded = true;
    loadImage(document.querySelector('[data-preview="before"]'), '/api/preview/image.png?view=before');
  }
}

// --- Probe ---------------------------------------------------------------------------------------

async function probeAt(x, y) {
  grading.probe = { x, y };
  const reply = await call('GET', `/api/probe?x=${x}&y=${y}`);
  if (!reply) return;
  const probe = document.querySelector('[data-probe]');
  probe.hidden = false;
  probe.dataset.x = String(reply.x);
  probe.dataset.y = String(reply.y);
  probe.querySelector('[data-probe-where]').textContent = `at ${reply.x}, ${reply.y}`;
  const rows = reply.stages.map(({ stage, rgba }) => {
    const tr = document.createElement('tr');
    tr.dataset.stage = stage;
    tr.dataset.rgba = rgba;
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
    const sw = document.createElement('td');
    const chip = document.createElement('span');
    chip.className = 'chip';
    chip.style.background = hexOf(values.slice(0, 3).map((v) => (Number.isFinite(Number(v)) ? Number(v) : 0)));
    sw.append(chip);
    tr.append(sw);
    return tr;
  });
  probe.querySelector('[data-probe-rows]').replaceChildren(...rows);
  placeProbeMark();
}

function placeProbeMark() {
  const mark = document.querySelector('[data-probe-mark]');
  if (!grading.probe || !grading.picture.width) return;
  mark.hidden = false;
  mark.style.left = `${((grading.probe.x + 0.5) / grading.picture.width) * 100}%`;
  mark.style.top = `${((grading.probe.y + 0.5) / grading.picture.height) * 100}%`;
}

// The pixel of the picture at its full size under a point of the shown (possibly shrunk) picture.
function pixelUnder(e) {
  const img = document.querySelector('[data-preview="image"]');
  const r = img.getBoundingClientRect();
  const { width, height } = grading.picture;
  if (!width || r.width === 0 || r.height === 0) return null;
  const x = Math.floor(((e.clientX - r.left) / r.width) * width);
  const y = Math.floor(((e.clientY - r.top) / r.height) * height);
  if (x < 0 || y < 0 || x >= width || y >= height) return null;
  return { x, y };
}

// --- Scopes --------------------------------------------------------------------------------------

async function refreshScopes() {
  const n = pageState.previewCount;
  loadImage(document.querySelector('[data-scope="waveform"]'), `/api/scope/parade.png?n=${n}`);
  loadImage(document.querySelector('[data-scope="vectorscope"]'), `/api/scope/vectorscope.png?n=${n}`);
  const reply = await call('GET', '/api/scopes');
  if (!reply) return;
  const figure = document.querySelector('[data-scope="histogram"]');
  figure.dataset.bins = JSON.stringify(reply.histogram);
  const bad = reply.nonFinite;
  const total = bad.r + bad.g + bad.b;
  figure.dataset.nonfinite = JSON.stringify(bad);
  figure.querySelector('[data-nonfinite]').textContent =
    total ? `(not finite: R ${bad.r}, G ${bad.g}, B ${bad.b}, luma ${bad.luma})` : '';
  drawHistogram(figure.querySelector('canvas'), reply.histogram);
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

// --- Wipe and clip view --------------------------------------------------------------------------

function setWipe(position) {
  grading.wipe = Math.min(1, Math.max(0, position));
  const handle = document.querySelector('[data-wipe]');
  handle.dataset.position = grading.wipe.toFixed(4);
  handle.setAttribute('aria-valuenow', String(Math.round(grading.wipe * 100)));
  handle.style.left = `${grading.wipe * 100}%`;
  document.querySelector('[data-preview="before"]').style.clipPath = `inset(0 ${(1 - grading.wipe) * 100}% 0 0)`;
}

function setClipView(on) {
  grading.clipView = on;
  const button = document.querySelector('[data-action="clip-view"]');
  button.setAttribute('aria-pressed', String(on));
  const overlay = document.querySelector('[data-preview="clip"]');
  overlay.hidden = !on;
  if (on) loadImage(overlay, `/api/preview/clip.png?n=${pageState.previewCount}`);
}

function setWholeBefore(on) {
  const box = document.querySelector('[data-preview-toggle="before"]');
  box.checked = on;
  pageState.before = on;
  refreshPreviews();
}

function wireGrading() {
  const picture = document.querySelector('[data-picture]');
  const handle = document.querySelector('[data-wipe]');
  let probing = false;
  picture.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target === handle) return;
    const p = pixelUnder(e);
    if (!p) return;
    probing = true;
    picture.setPointerCapture(e.pointerId);
    e.preventDefault();
    probeAt(p.x, p.y);
  });
  // While dragging, the probe follows; pixels passed over while a probe is out are skipped.
  let out = false;
  let wanted = null;
  picture.addEventListener('pointermove', async (e) => {
    if (!probing) return;
    const p = pixelUnder(e);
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
  const stop = () => { probing = false; };
  picture.addEventListener('pointerup', stop);
  picture.addEventListener('pointercancel', stop);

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
    const r = picture.getBoundingClientRect();
    setWipe((e.clientX - r.left) / r.width);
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
  // B shows the whole picture before the map and back, where no text is being typed.
  document.addEventListener('keydown', (e) => {
    if (e.key.toLowerCase() !== 'b' || e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target;
    if (t.closest && t.closest('input[type="text"], input[type="number"], select, dialog')) return;
    e.preventDefault();
    setWholeBefore(!pageState.before);
  });
}
