// What the browser tests share: the editor as a child process, the tintrix program for expected
// answers, small PNG files, and the parsing of `tintrix rollout` output.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import zlib from 'node:zlib';

export const tintrix = process.env.TX_TINTRIX;
export const artifacts = process.env.TX_ARTIFACTS;
const nodeModules = process.env.TX_NODE_MODULES;
const chromiumPath = process.env.TX_CHROMIUM || '/usr/bin/chromium';

// The parameter rollout's title, and a control of a rollout by its id.
export const PARAMS = 'Tintrix Parameters';
export const control = (page, id, title = PARAMS) => page.locator(`[data-rollout="${title}"] [data-control="${id}"]`);

export async function launchBrowser() {
  const require = createRequire(path.join(nodeModules, 'noop.js'));
  const { chromium } = require('playwright-core');
  // Chromium's sandbox cannot start as root; anyone else keeps it.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: chromiumPath, args, headless: true });
}

// A folder of a test's own, removed with everything in it when the run ends.
const madeFolders = [];
process.on('exit', () => {
  for (const folder of madeFolders) fs.rmSync(folder, { recursive: true, force: true });
});
export function tempFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tintrix-edit-'));
  madeFolders.push(folder);
  return folder;
}

// Runs tintrix to its end; throws when it fails.
export function run(args, input) {
  const r = spawnSync(tintrix, args, { input: input ?? '', encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`tintrix ${args.join(' ')}: status ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// `tintrix edit` with ARGS in FOLDER: resolves once its first line gives the address.
export async function startEditor(args, folder) {
  const child = spawn(tintrix, ['edit', ...args], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  const first = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', () => reject(new Error(`tintrix edit ended before its first line: ${stderr}`)));
  });
  const m = /^tintrix edit: (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))$/.exec(first);
  if (!m) throw new Error(`unexpected first line: ${first}`);
  return { child, exited, url: m[1], port: Number(m[2]), token: m[3], folder };
}

export async function stopEditor(editor) {
  if (editor.child.exitCode === null && editor.child.signalCode === null) editor.child.kill('SIGTERM');
  return editor.exited;
}

// An editor with ARGS in FOLDER and a page of BROWSER on it (with Playwright's page OPTIONS, such
// as deviceScaleFactor), for BODY(page, editor, folder); the page must raise no script errors, and
// the editor must end with status 0 and leave no temporary files when it is stopped.
export async function withEditor(browser, args, body, folder = tempFolder(), options = {}) {
  const editor = await startEditor(args, folder);
  let page;
  try {
    page = await openEditorPage(browser, editor, options);
    await body(page, editor, folder);
    assert.deepEqual(page.problems, [], 'the page raised no script errors');
  } finally {
    await page?.close();
    const end = await stopEditor(editor);
    assert.equal(end.code, 0, `tintrix edit ended with status 0 (signal ${end.signal}, stderr: ${end.stderr})`);
    assert.deepEqual(fs.readdirSync(folder).filter((n) => n.startsWith('.')), [], 'no temporary files are left');
  }
}

// Waits until every request of the page and every preview image is back.
export async function settled(page) {
  await page.waitForFunction(() => document.documentElement.dataset.pending === '0' &&
    [...document.querySelectorAll('img[data-preview]')].every((i) => i.dataset.state === 'ready' && i.complete));
}

export async function openEditorPage(browser, editor, options = {}) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 }, ...options });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(editor.url);
  await page.waitForSelector('[data-rollout="About"]');
  await settled(page);
  page.problems = problems;
  return page;
}

// An 8-bit RGB PNG of WIDTH x HEIGHT pixels from a function (x, y) -> [r, g, b] bytes; with
// `channels` 4 the function gives [r, g, b, a] and the file is RGBA.
export function writePng(file, width, height, pixel, channels = 3) {
  const n = channels;
  const raw = Buffer.alloc(height * (1 + width * n));
  for (let y = 0; y < height; ++y) {
    raw[y * (1 + width * n)] = 0;
    for (let x = 0; x < width; ++x) {
      const p = pixel(x, y);
      const o = y * (1 + width * n) + 1 + x * n;
      for (let c = 0; c < n; ++c) raw[o + c] = p[c];
    }
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; header[9] = n === 4 ? 6 : 2;
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]));
}

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

// The byte the previews show for a channel value: the program's rounding, in single precision.
export function previewByte(v) {
  const f = Math.fround(v);
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return Math.floor(Math.fround(Math.fround(f * 255) + 0.5));
}

// A quoted text of `tintrix rollout` at the start of S: [text, rest].
function unquote(s) {
  if (s[0] !== '"') return [null, s];
  let out = '';
  let i = 1;
  for (; s[i] !== '"'; ++i) {
    if (s[i] !== '\\') { out += s[i]; continue; }
    const e = s[++i];
    if (e === 'n') out += '\n';
    else if (e === 't') out += '\t';
    else if (e === 'r') out += '\r';
    else if (e === 'x') { out += String.fromCharCode(parseInt(s.substr(i + 1, 2), 16)); i += 2; }
    else out += e;
  }
  return [out, s.slice(i + 1)];
}

const kinds = ['swatch', 'map button', 'edit', 'spinner', 'check box', 'push button', 'group box', 'combo box',
  'label left', 'label right', 'label center', 'window'];

// The pages `tintrix rollout ARGS` prints: [{title, open, controls: [{id, kind, text, shows, enabled,
// tooltip}]}], and the message boxes it reports.
export function rollout(args = []) {
  const pages = [];
  const boxes = [];
  for (const line of run(['rollout', ...args]).split('\n')) {
    if (line.startsWith('page ')) {
      const [title, rest] = unquote(line.slice(5));
      pages.push({ title, open: rest.trim().startsWith('open'), controls: [] });
    } else if (line.startsWith('message box ')) {
      const [caption, rest] = unquote(line.slice(12));
      const [text] = unquote(rest.slice(rest.indexOf(': ') + 2));
      boxes.push({ caption, text });
    } else if (line.startsWith('  ')) {
      const m = /^\s+(-?\d+)\s+(.*)$/.exec(line);
      const kind = kinds.find((k) => m[2].startsWith(k + ' '));
      const after = m[2].slice(kind.length).trimStart();
      const [text] = unquote(after);
      const tipAt = after.lastIndexOf('  tip: ');
      const [tooltip] = unquote(after.slice(tipAt + 7));
      const head = after.slice(0, tipAt);
      const enabled = head.endsWith('  enabled');
      pages[pages.length - 1].controls.push({
        id: Number(m[1]), kind, text, enabled, tooltip,
        shows: head.slice(0, head.lastIndexOf(enabled ? '  enabled' : '  disabled')),
      });
    }
  }
  return { pages, boxes };
}

// The state of every control of the page, as the page shows it: [{id, kind, text, enabled, ...}].
export async function shownControls(page, title) {
  return page.$$eval(`[data-rollout="${title}"] [data-control]`, (els) => els.map((el) => {
    const kind = el.dataset.kind;
    const c = {
      id: Number(el.dataset.control), kind, tag: el.tagName.toLowerCase(), type: el.type || '',
      enabled: !el.hasAttribute('disabled'), tooltip: el.getAttribute('title') || '',
    };
    if (kind === 'check box') { c.text = el.parentElement.querySelector('.caption').textContent; c.checked = el.checked; }
    else if (kind === 'group box') c.text = el.querySelector('.caption').textContent;
    else if (kind === 'edit') c.text = el.value;
    else if (kind === 'combo box') { c.items = [...el.options].map((o) => o.text); c.selected = el.selectedIndex; }
    else if (kind === 'spinner') { c.value = Number(el.getAttribute('aria-valuenow')); c.step = Number(el.dataset.step); c.min = Number(el.getAttribute('aria-valuemin')); c.max = Number(el.getAttribute('aria-valuemax')); }
    else if (kind === 'swatch') c.color = el.dataset.color;
    else c.text = el.textContent;
    c.tabIndex = el.tabIndex;
    return c;
  }));
}

// What `tintrix rollout` shows of a control, in the page's terms, for comparing the two.
export function expectedShows(c) {
  switch (c.kind) {
    case 'check box': return { text: c.text, checked: c.shows.endsWith('[x]') };
    case 'combo box': {
      const m = /item (\d+) of/.exec(c.shows);
      return { selected: m ? Number(m[1]) : -1 };
    }
    case 'spinner': return { value: Number(c.shows.split(/\s+/)[0]) };
    case 'swatch': return { color: /color (\S+)/.exec(c.shows)[1] };
    default: return { text: c.text };
  }
}

// Fetches with the editor's token, from Node.
export async function api(editor, pathname, init = {}) {
  const headers = { 'X-Tintrix-Token': editor.token, ...(init.headers || {}) };
  return fetch(`http://127.0.0.1:${editor.port}${pathname}`, { ...init, headers });
}

// The pixels of an 8-bit RGB or RGBA PNG (a screenshot, say): {width, height, channels, data}.
export function readPng(buffer) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < buffer.length) {
    const len = buffer.readUInt32BE(pos);
    const type = buffer.toString('latin1', pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('readPng: only 8-bit images without interlace');
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(`readPng: colour type ${data[9]} is not RGB or RGBA`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? out[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + i] = v & 255;
    }
  }
  return { width, height, channels, data: out };
}

// The float pixels of a DPX file of 32-bit floats as the image library writes it (rows top to
// bottom, channels innermost): {width, height, channels, data: Float32Array}.
export function readDpx(file) {
  const bytes = fs.readFileSync(file);
  const magic = bytes.toString('latin1', 0, 4);
  if (magic !== 'SDPX' && magic !== 'XPDS') throw new Error(`readDpx: ${file}: not a DPX file`);
  const little = magic === 'XPDS';
  const u32 = (at) => (little ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at));
  const offset = u32(4);
  const width = u32(772);
  const height = u32(776);
  const channels = (bytes.length - offset) / (4 * width * height);
  if (!Number.isInteger(channels) || channels < 3) throw new Error(`readDpx: ${file}: not float RGB(A)`);
  const data = new Float32Array(width * height * channels);
  for (let i = 0; i < data.length; ++i) {
    data[i] = little ? bytes.readFloatLE(offset + 4 * i) : bytes.readFloatBE(offset + 4 * i);
  }
  return { width, height, channels, data };
}
