// The viewer: the picture at fit, 1:2, 1:1 or 2:1 (or any scale the wheel gives, about the pointer),
// dragged to pan. The server renders only the window in view, at the scale shown: at 1:1 and above
// the full-size grade's own pixels, which the browser then draws each as scale x scale screen pixels.
// Exposure and the marks change only what is shown, never the map.
//
// Scales are named in device pixels, the screen's own (a screenshot's): 1:1 is one device pixel per
// picture pixel, on a high-density screen too, and data-scale is device pixels per picture pixel.
// Layout, pointer positions and panning are in CSS pixels, devicePixelRatio device pixels each.
'use strict';

const viewer = {
  zoom: 'fit',      // 'fit' or the scale chosen, in device pixels per picture pixel
  scale: 1,         // CSS pixels per picture pixel
  x: 0,             // the picture pixel at the view's top-left corner (may lie outside it)
  y: 0,
  stops: 0,         // exposure of what is shown
  marks: false,     // over/under marks
  layers: {},       // per image element: {out, again} of its view requests
};

const ZOOM_MIN = 1 / 64;
const ZOOM_MAX = 64;

function viewElement() { return document.querySelector('[data-view]'); }

function devicePixels() { return window.devicePixelRatio || 1; }

// Device pixels per picture pixel: the scale as the zoom buttons, data-scale and the server name it.
function deviceScale() { return viewer.scale * devicePixels(); }

function viewSize() {
  const el = viewElement();
  return { w: el.clientWidth, h: el.clientHeight };
}

// The scale and corner of the whole picture, centred, in the view.
function fitView() {
  const { width, height } = grading.picture;
  const { w, h } = viewSize();
  if (!width || !w || !h) return;
  viewer.scale = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.min(w / width, h / height)));
  viewer.x = -(w / viewer.scale - width) / 2;
  viewer.y = -(h / viewer.scale - height) / 2;
}

// Keeps at least part of the picture in view, and a picture smaller than the view centred.
function holdView() {
  const { width, height } = grading.picture;
  const { w, h } = viewSize();
  const spanX = w / viewer.scale;
  const spanY = h / viewer.scale;
  viewer.x = spanX >= width ? -(spanX - width) / 2 : Math.min(width - spanX, Math.max(0, viewer.x));
  viewer.y = spanY >= height ? -(spanY - height) / 2 : Math.min(height - spanY, Math.max(0, viewer.y));
  // From 1:1 up the picture's pixels fall on whole device pixels.
  const s = deviceScale();
  if (s >= 1 - 1e-9) {
    viewer.x = Math.round(viewer.x * s) / s;
    viewer.y = Math.round(viewer.y * s) / s;
  }
}

// Zooms to SCALE (CSS pixels per picture pixel) keeping the picture point under view point (px, py)
// where it is.
function zoomAbout(scale, px, py) {
  const s = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, scale));
  const ix = viewer.x + px / viewer.scale;
  const iy = viewer.y + py / viewer.scale;
  viewer.scale = s;
  viewer.x = ix - px / s;
  viewer.y = iy - py / s;
  holdView();
}

function setZoom(zoom) {
  viewer.zoom = zoom;
  if (zoom === 'fit') {
    fitView();
  } else {
    const { w, h } = viewSize();
    zoomAbout(zoom / devicePixels(), w / 2, h / 2);
  }
  viewChanged();
}

// The window of the picture in view, in whole pixels, cut to the picture; null when none is.
function windowInView() {
  const { width, height } = grading.picture;
  const { w, h } = viewSize();
  if (!width || !w || !h) return null;
  const x0 = Math.max(0, Math.floor(viewer.x));
  const y0 = Math.max(0, Math.floor(viewer.y));
  const x1 = Math.min(width, Math.ceil(viewer.x + w / viewer.scale));
  const y1 = Math.min(height, Math.ceil(viewer.y + h / viewer.scale));
  if (x1 <= x0 || y1 <= y0) return null;
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

// The scale as the server reads it: a short decimal.
function scaleText(s) { return String(Number(s.toPrecision(10))); }

function stopsText() { return String(viewer.stops); }

// Places IMG where the picture window it holds lies in the view.
function placeLayer(img) {
  if (!img.dataset.window) return;
  const [gw, gh] = img.dataset.grid.split(' ').map(Number);
  const [wx, wy, ww, wh] = img.dataset.window.split(' ').map(Number);
  const { width, height } = grading.picture;
  // A grid pixel is width / gw picture pixels.
  const fx = width / gw;
  const fy = height / gh;
  img.style.left = `${(wx * fx - viewer.x) * viewer.scale}px`;
  img.style.top = `${(wy * fy - viewer.y) * viewer.scale}px`;
  img.style.width = `${ww * fx * viewer.scale}px`;
  img.style.height = `${wh * fy * viewer.scale}px`;
}

function placeLayers() {
  document.querySelectorAll('[data-view] img[data-preview]').forEach(placeLayer);
  placeProbeMark();
  placeWipe();
}

// Fetches the view of PICTURE for IMG; while one is out, only the latest asked for follows it.
async function loadLayer(img, picture) {
  const layer = viewer.layers[img.dataset.preview] ||= { out: false, again: null };
  const win = windowInView();
  if (!win) return;
  const query = new URLSearchParams({
    x: win.x, y: win.y, w: win.w, h: win.h, scale: scaleText(deviceScale()), exposure: stopsText(),
    picture, marks: picture === 'after' && viewer.marks ? '1' : '0', n: pageState.previewCount,
  });
  const url = `/api/view.png?${query}`;
  if (layer.out) {
    layer.again = picture;
    return;
  }
  layer.out = true;
  setPending(1);
  img.dataset.state = 'loading';
  try {
    const res = await fetchWithToken(url);
    if (res.ok) {
      const shown = URL.createObjectURL(await res.blob());
      const grid = res.headers.get('X-View-Grid');
      const window = res.headers.get('X-View-Window');
      await new Promise((resolve) => {
        img.addEventListener('load', resolve, { once: true });
        img.addEventListener('error', resolve, { once: true });
        if (img.dataset.objectUrl) URL.revokeObjectURL(img.dataset.objectUrl);
        img.dataset.objectUrl = shown;
        img.src = shown;
      });
      img.dataset.grid = grid;
      img.dataset.window = window;
      placeLayer(img);
      // The wipe cuts each layer where it now lies.
      placeWipe();
    }
  } catch (e) {
    // The editor has ended or does not answer: the calls say so.
  } finally {
    layer.out = false;
    const again = layer.again;
    layer.again = null;
    if (again) loadLayer(img, again);
    img.dataset.state = 'ready';
    setPending(-1);
  }
}

// Everything the view shows, asked for anew: after a change of the map, the view or the exposure.
function refreshView() {
  if (!grading.picture.width) return;
  loadLayer(document.querySelector('[data-preview="image"]'), pageState.before ? 'before' : 'after');
  loadLayer(document.querySelector('[data-preview="before"]'), 'before');
  if (grading.clipView) loadLayer(document.querySelector('[data-preview="clip"]'), 'clamps');
}

function showViewState() {
  const el = viewElement();
  el.dataset.viewX = String(Number(viewer.x.toFixed(4)));
  el.dataset.viewY = String(Number(viewer.y.toFixed(4)));
  el.dataset.scale = String(Number(deviceScale().toPrecision(10)));
  el.dataset.zoom = String(viewer.zoom);
  document.querySelectorAll('[data-zoom]').forEach((b) => {
    if (b === el) return;
    b.setAttribute('aria-pressed', String(b.dataset.zoom === String(viewer.zoom)));
  });
  const shown = document.querySelector('[data-zoom-shown]');
  if (shown) shown.textContent = `${Math.round(deviceScale() * 1000) / 10}%`;
}

function viewChanged() {
  showViewState();
  placeLayers();
  refreshView();
  if (scopesOfView()) refreshScopes();
}

function setExposure(stops) {
  viewer.stops = Math.min(16, Math.max(-16, Math.round(stops * 100) / 100));
  const input = document.querySelector('[data-exposure]');
  if (Number(input.value) !== viewer.stops) input.value = String(viewer.stops);
  refreshView();
  if (grading.probe) probeAt(grading.probe.x, grading.probe.y);
}

function setMarks(on) {
  viewer.marks = on;
  document.querySelector('[data-action="marks"]').setAttribute('aria-pressed', String(on));
  document.querySelector('[data-legend="marks"]').hidden = !on;
  refreshView();
}

// The picture pixel under a pointer event; null outside the picture.
function pixelAt(e) {
  const r = viewElement().getBoundingClientRect();
  const { width, height } = grading.picture;
  if (!width) return null;
  const x = Math.floor(viewer.x + (e.clientX - r.left) / viewer.scale);
  const y = Math.floor(viewer.y + (e.clientY - r.top) / viewer.scale);
  if (x < 0 || y < 0 || x >= width || y >= height) return null;
  return { x, y };
}

// The picture's size became known, or the window's size changed.
function viewResized() {
  if (viewer.zoom === 'fit') fitView();
  else holdView();
  showViewState();
  placeLayers();
}

function wireViewer() {
  const el = viewElement();
  document.querySelectorAll('button[data-zoom]').forEach((b) => {
    b.addEventListener('click', () => setZoom(b.dataset.zoom === 'fit' ? 'fit' : Number(b.dataset.zoom)));
  });
  el.addEventListener('wheel', (e) => {
    e.preventDefault();
    const r = el.getBoundingClientRect();
    zoomAbout(viewer.scale * 2 ** (-e.deltaY / 240), e.clientX - r.left, e.clientY - r.top);
    viewer.zoom = Number(deviceScale().toPrecision(10));
    viewChanged();
  }, { passive: false });
  const exposure = document.querySelector('[data-exposure]');
  exposure.addEventListener('change', () => {
    const v = Number(exposure.value);
    setExposure(Number.isFinite(v) ? v : 0);
  });
  document.querySelector('[data-action="marks"]').addEventListener('click', () => setMarks(!viewer.marks));
  let resizing = null;
  new ResizeObserver(() => {
    clearTimeout(resizing);
    viewResized();
    resizing = setTimeout(refreshView, 60);
  }).observe(el);
  watchDevicePixels();
}

// The window moved to a screen of another density (or the browser zoomed): a zoom chosen keeps its
// device pixels per picture pixel, and the view is rendered for the new screen.
function watchDevicePixels() {
  const ratio = devicePixels();
  matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', () => {
    if (viewer.zoom !== 'fit') viewer.scale = viewer.zoom / devicePixels();
    viewResized();
    refreshView();
    watchDevicePixels();
  }, { once: true });
}

// A drag on the picture pans it, once it moves by a few pixels; returns the handlers the picture's
// pointer events call, as grading.js wires them.
function startPan(e) {
  return { startX: e.clientX, startY: e.clientY, x: viewer.x, y: viewer.y, moved: false };
}

function movePan(pan, e) {
  const dx = e.clientX - pan.startX;
  const dy = e.clientY - pan.startY;
  if (!pan.moved && Math.abs(dx) + Math.abs(dy) < 4) return;
  pan.moved = true;
  viewer.x = pan.x - dx / viewer.scale;
  viewer.y = pan.y - dy / viewer.scale;
  holdView();
  showViewState();
  placeLayers();
  refreshView();
}

// The whole picture fits: there is nothing to pan.
function viewFitsPicture() {
  const { width, height } = grading.picture;
  const { w, h } = viewSize();
  return width * viewer.scale <= w + 0.5 && height * viewer.scale <= h + 0.5;
}
