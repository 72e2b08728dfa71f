// The viewer, measured from outside the page: the pixels on the screen at 1:1 and 2:1 are those
// `tintrix apply` writes for the same region (exposed by a power of two where asked), a drag pans by
// the distance dragged, exposure never changes the map, a scene-linear plate opens through a view
// that tone-maps, the probe's chip is the colour shown under it and what OpenColorIO's ocioconvert
// makes of the probed value, and the vectorscope's targets sit where a 75% colour's trace falls.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import {
  api, artifacts, launchBrowser, previewByte, readDpx, readPng, run, settled, tempFolder, withEditor, writePng,
} from './harness.mjs';

const config = path.join(path.dirname(process.env.TX_TINTRIX), '..', 'share', 'tintrix', 'tintrix.ocio');
const missing = ['ocioconvert', 'oiiotool'].filter((t) => spawnSync('sh', ['-c', `command -v ${t}`]).status !== 0);

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

function tool(name, args, cwd) {
  const r = spawnSync(name, args, { cwd, encoding: 'utf8', env: { ...process.env, OCIO: config } });
  if (r.status !== 0) throw new Error(`${name} ${args.join(' ')}: status ${r.status}: ${r.stderr}`);
  return r.stdout;
}

const GRADE = ['--set', 'hsl_on=1', '--set', 'hsl_hue_off=30', '--set', 'gamma=1.4'];

// The float pixels `tintrix apply` writes for FILE.
function applied(folder, file, args) {
  const out = path.join(folder, 'applied.dpx');
  run(['apply', file, out, '--depth', 'float', '--quiet', ...args]);
  const image = readDpx(out);
  fs.rmSync(out);
  return image;
}

async function viewState(page) {
  return page.locator('[data-view]').evaluate((v) => ({
    x: Number(v.dataset.viewX), y: Number(v.dataset.viewY), scale: Number(v.dataset.scale),
    w: v.clientWidth, h: v.clientHeight,
  }));
}

// The view's pixels on the screen. With RATIO device pixels to a CSS pixel they are cut from a
// screenshot of the whole window from the device pixel the view's corner falls in, which the page
// lays the picture out from.
async function screenshotOfView(page, ratio = 1) {
  const box = await page.locator('[data-view]').boundingBox();
  if (ratio === 1) return readPng(await page.screenshot({ clip: box }));
  const all = readPng(await page.screenshot());
  const [x0, y0] = [Math.round(box.x * ratio), Math.round(box.y * ratio)];
  const [w, h] = [Math.round(box.width * ratio), Math.round(box.height * ratio)];
  const n = all.channels;
  const data = Buffer.alloc(w * h * n);
  for (let y = 0; y < h; ++y) all.data.copy(data, y * w * n, ((y0 + y) * all.width + x0) * n, ((y0 + y) * all.width + x0 + w) * n);
  return { width: w, height: h, channels: n, data };
}

// Every third screen pixel of the view that lies on the picture against the bytes of IMAGE's pixel
// under it, times GAIN; the wipe's bar at the left edge (EDGE screen pixels) is left out.
function assertViewShows(shot, view, image, gain, label, edge = 8) {
  let compared = 0;
  for (let sy = 0; sy < shot.height; sy += 3) {
    for (let sx = edge; sx < shot.width; sx += 3) {
      const ix = Math.floor(view.x + sx / view.scale);
      const iy = Math.floor(view.y + sy / view.scale);
      if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height) continue;
      const o = (sy * shot.width + sx) * shot.channels;
      const i = (iy * image.width + ix) * image.channels;
      const want = [0, 1, 2].map((c) => previewByte(image.data[i + c] * gain));
      assert.deepEqual([...shot.data.slice(o, o + 3)], want, `${label}: screen ${sx},${sy} = pixel ${ix},${iy}`);
      compared += 1;
    }
  }
  assert.ok(compared > 1000, `${label}: ${compared} pixels compared`);
}

describe('tintrix edit: the viewer', () => {
  it('shows the full-size grade pixel for pixel at 1:1 and 2:1, pans by a drag, and exposes without changing the map', async () => {
    const folder = tempFolder();
    const file = path.join(folder, 'large.png');
    // Larger than the view at 1:1, with detail in every pixel.
    writePng(file, 1800, 1200, (x, y) => [(x * 7 + y * 3) % 256, (x * 13 + y * 5) % 256, (x ^ y) % 256]);
    const graded = applied(folder, file, GRADE);
    await withEditor(browser, ['--image', file, ...GRADE], async (page, editor) => {
      let view = await viewState(page);
      assert.ok(Math.abs(view.scale - Math.min(view.w / 1800, view.h / 1200)) < 1e-6, 'fit shows the whole picture');
      const shownAtFit = await page.locator('[data-preview="image"]').evaluate((img) => img.naturalWidth);
      assert.ok(Math.abs(shownAtFit - 1800 * view.scale) <= 1, 'at fit the picture is rendered at the size shown');

      for (const zoom of ['1', '2']) {
        await page.locator(`button[data-zoom="${zoom}"]`).click();
        await settled(page);
        view = await viewState(page);
        assert.equal(view.scale, Number(zoom));
        const natural = await page.locator('[data-preview="image"]').evaluate((img) => [img.naturalWidth, img.naturalHeight]);
        assert.ok(natural[0] <= Math.ceil(view.w / view.scale) + 1 && natural[0] < 1800, `${zoom}:1 renders only the region in view`);
        assertViewShows(await screenshotOfView(page), view, graded, 1, `${zoom}:1`);
      }

      await page.locator('button[data-zoom="1"]').click();
      await settled(page);
      const was = await viewState(page);
      const box = await page.locator('[data-view]').boundingBox();
      await page.mouse.move(box.x + 200, box.y + 200);
      await page.mouse.down();
      await page.mouse.move(box.x + 80, box.y + 150, { steps: 6 });
      await page.mouse.up();
      await settled(page);
      view = await viewState(page);
      assert.deepEqual([view.x - was.x, view.y - was.y], [120, 50], 'the picture moves with the pointer');
      assertViewShows(await screenshotOfView(page), view, graded, 1, 'after a pan');

      const mapBefore = await (await api(editor, '/api/state')).json();
      await page.locator('[data-exposure]').fill('1');
      await page.locator('[data-exposure]').press('Enter');
      await settled(page);
      assertViewShows(await screenshotOfView(page), view, graded, 2, 'one stop up');
      const mapAfter = await (await api(editor, '/api/state')).json();
      assert.deepEqual(mapAfter.pages, mapBefore.pages, 'exposure changes no control');
      assert.equal(mapAfter.undo, mapBefore.undo, 'exposure is no step to undo');

      // The wheel zooms about the pointer: the picture pixel under it stays there.
      const at = { x: box.x + 300, y: box.y + 140 };
      const under = { x: view.x + 300 / view.scale, y: view.y + 140 / view.scale };
      await page.mouse.move(at.x, at.y);
      await page.mouse.wheel(0, -240);
      await settled(page);
      view = await viewState(page);
      assert.ok(Math.abs(view.scale - 2) < 1e-9, 'one notch of the wheel doubles the scale');
      assert.ok(Math.abs(view.x + 300 / view.scale - under.x) <= 0.5 && Math.abs(view.y + 140 / view.scale - under.y) <= 0.5,
        `the pixel under the pointer stays under it: ${JSON.stringify([view, under])}`);
    }, folder);
  });

  it('on a screen of two device pixels to a CSS pixel, 1:1 is one device pixel per picture pixel', async () => {
    const folder = tempFolder();
    const file = path.join(folder, 'large.png');
    writePng(file, 1800, 1200, (x, y) => [(x * 7 + y * 3) % 256, (x * 13 + y * 5) % 256, (x ^ y) % 256]);
    const graded = applied(folder, file, GRADE);
    await withEditor(browser, ['--image', file, ...GRADE], async (page) => {
      assert.equal(await page.evaluate(() => window.devicePixelRatio), 2);
      // With no colour config exposure multiplies the values as the file stores them, and says so.
      assert.match(await page.locator('[data-exposure-acts]').textContent(), /^on the values as stored/);
      let view = await viewState(page);
      const fit = Math.min(view.w / 1800, view.h / 1200);
      assert.ok(Math.abs(view.scale - 2 * fit) < 1e-6, `data-scale counts device pixels at fit: ${view.scale}`);
      const shownAtFit = await page.locator('[data-preview="image"]').evaluate((img) => img.naturalWidth);
      assert.ok(Math.abs(shownAtFit - 1800 * view.scale) <= 1, 'at fit the picture is rendered for the device pixels shown');
      for (const zoom of ['1', '2']) {
        await page.locator(`button[data-zoom="${zoom}"]`).click();
        await settled(page);
        view = await viewState(page);
        assert.equal(view.scale, Number(zoom));
        const natural = await page.locator('[data-preview="image"]').evaluate((img) => img.naturalWidth);
        assert.ok(natural <= Math.ceil((2 * view.w) / view.scale) + 1, `${zoom}:1 renders the region in view`);
        // The screenshot is in device pixels: each picture pixel takes `scale` of them. Where the
        // browser snaps a view laid out at a fraction of a device pixel is its own: the picture may
        // lie a device pixel or two either way of the corner's.
        const shot = await screenshotOfView(page, 2);
        const shifts = [];
        for (let dy = -2; dy <= 2; ++dy) {
          for (let dx = -2; dx <= 2; ++dx) {
            const at = { ...view, x: view.x - dx / view.scale, y: view.y - dy / view.scale };
            try {
              assertViewShows(shot, at, graded, 1, `${zoom}:1 on a dense screen`, 16);
              shifts.push([dx, dy]);
            } catch (e) {
              // not at this shift
            }
          }
        }
        assert.equal(shifts.length, 1, `${zoom}:1: the picture shows pixel for pixel at one place: ${JSON.stringify(shifts)}`);
      }
    }, folder, { deviceScaleFactor: 2 });
  });

  it('marks what the display clips, and refuses a view query it cannot take', async () => {
    const folder = tempFolder();
    const file = path.join(folder, 'ramp.png');
    writePng(file, 64, 16, (x) => [x * 4, 128, 255 - x * 4]);
    // A brightness that takes the right of the ramp above white.
    const args = ['--image', file, '--set', 'brightness=50'];
    const graded = applied(folder, file, args.slice(2));
    await withEditor(browser, args, async (page, editor) => {
      await page.locator('[data-action="marks"]').click();
      await settled(page);
      assert.equal(await page.locator('[data-legend="marks"]').isVisible(), true, 'the marks have a legend');
      const img = page.locator('[data-preview="image"]');
      const shown = await img.evaluate((i) => {
        const c = document.createElement('canvas');
        c.width = i.naturalWidth;
        c.height = i.naturalHeight;
        c.getContext('2d').drawImage(i, 0, 0);
        return [...c.getContext('2d').getImageData(0, 0, c.width, c.height).data];
      });
      assert.equal(shown.length, 64 * 16 * 4);
      for (let x = 0; x < 64; ++x) {
        const p = [...graded.data.slice(x * graded.channels, x * graded.channels + 3)];
        const want = p.some((v) => v > 1) ? [255, 0, 0] : p.map(previewByte);
        assert.deepEqual(shown.slice(x * 4, x * 4 + 3), want, `pixel ${x}`);
      }
      const cases = [
        ['x=0&y=0&w=4&h=4', 400, /view names no window|scale/],
        ['x=0&y=0&w=4&h=4&scale=100', 400, /'scale' is outside/],
        ['x=0&y=0&w=4&h=4&scale=1&exposure=99', 400, /'exposure' is outside/],
        ['x=0&y=0&w=0&h=4&scale=1', 400, /at least 1/],
        ['x=0&y=0&w=4&scale=1', 400, /all of/],
        ['x=0&y=0&w=4&h=4&scale=1&picture=other', 400, /'picture' is not/],
        ['x=0&y=0&w=4&h=4&scale=1&exposure=1e3', 400, /not a decimal/],
        ['x=60&y=0&w=40&h=40&scale=1', 200, null],
      ];
      for (const [query, status, message] of cases) {
        const res = await api(editor, `/api/view.png?${query}`);
        assert.equal(res.status, status, query);
        if (message) assert.match(await res.text(), message, query);
        else assert.equal(res.headers.get('X-View-Window'), '60 0 4 16', 'a window past the edge is cut to the picture');
      }
    }, folder);
  });

  it('the vectorscope\'s targets lie where a 75% BT.709 colour falls; the graticules carry their levels', async () => {
    const folder = tempFolder();
    const cases = [['R', [191, 0, 0]], ['G', [0, 191, 0]], ['M', [191, 0, 191]]];
    for (const [name, colour] of cases) {
      const file = path.join(folder, `${name}.png`);
      writePng(file, 32, 16, () => colour);
      await withEditor(browser, ['--image', file], async (page) => {
        const lit = await page.locator('[data-scope="vectorscope"]').evaluate((img) => {
          const c = document.createElement('canvas');
          c.width = img.naturalWidth;
          c.height = img.naturalHeight;
          c.getContext('2d').drawImage(img, 0, 0);
          const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          for (let i = 0; i < c.width * c.height; ++i) if (d[i * 4 + 1] > 60) return [i % c.width, Math.floor(i / c.width), c.width];
          return null;
        });
        const target = page.locator(`[data-target="${name}"]`);
        const [cb, cr] = [Number(await target.getAttribute('data-cb')), Number(await target.getAttribute('data-cr'))];
        const [u, v, size] = lit;
        // 191/255 is 74.9%: within a cell of the target's chroma.
        assert.ok(Math.abs((u + 0.5) / size - (cb + 0.5)) < 2 / size, `${name}: Cb`);
        assert.ok(Math.abs((v + 0.5) / size - (0.5 - cr)) < 2 / size, `${name}: Cr`);
        // And on the screen, the box is drawn over the lit cell.
        const scope = await page.locator('[data-scope="vectorscope"]').boundingBox();
        const t = await target.boundingBox();
        const onScreen = { x: scope.x + ((u + 0.5) * scope.width) / size, y: scope.y + ((v + 0.5) * scope.height) / size };
        assert.ok(Math.abs(t.x + t.width / 2 - onScreen.x) < 4 && Math.abs(t.y + t.height / 2 - onScreen.y) < 4,
          `${name}: the target is drawn over the trace`);
        for (const scopeName of ['histogram', 'parade']) {
          const levels = await page.$$eval(`[data-graticule="${scopeName}"] [data-level]`, (els) => els.map((e) => e.dataset.level));
          assert.deepEqual(levels, ['0', '25', '50', '75', '100'], `${scopeName} graticule`);
        }
        assert.equal(await page.locator('[data-graticule="vectorscope"] [data-skin]').count(), 1, 'a skin-tone line');
      }, folder);
    }
  });

  it('an HDR plate opens through a view that tone-maps, its histogram in stops, and the probe\'s chip is the colour shown', {
    skip: missing.length ? `skipped: ${missing.join(', ')} not installed (scripts/deps.sh installs them)` : false,
  }, async () => {
    const folder = tempFolder();
    // The chart, its values scaled up to 16, in a scene-linear EXR that names its space.
    const chart = path.join(path.dirname(process.env.TX_TINTRIX), '..', '..', 'examples', 'chart.png');
    const source = fs.existsSync(chart) ? chart : null;
    const make = source
      ? [source, '--resize', '640x400', '--ch', 'R,G,B', '-d', 'float', '--mulc', '16']
      : ['--pattern', 'fill:topleft=0,0,0:topright=16,4,0:bottomleft=0,2,8:bottomright=16,16,16', '640x400', '3', '-d', 'float'];
    tool('oiiotool', [...make, '-o', 'hdr.exr'], folder);
    const hdr = path.join(folder, 'hdr.exr');
    await withEditor(browser, ['--image', hdr, '--from', 'ACEScg', '--working', 'ACEScg', '--set', 'gamma=1.1'], async (page) => {
      const view = await page.locator('[data-colour="view"]').inputValue();
      assert.equal(view, 'ACES 1.0 - SDR Video', 'the view that tone-maps');
      assert.equal(await page.locator('[data-scope="histogram"]').getAttribute('data-scale'), 'stops');
      const marks = await page.$$eval('[data-graticule="histogram"] [data-mark]', (els) => els.map((e) => e.dataset.mark));
      assert.deepEqual(marks, ['0.18', '1.0']);
      // The histogram and its counts of values not finite are the grade's own results (the plate's
      // resize rings below 0, whose power is NaN in that channel alone); the page says which values
      // each scope reads.
      const graded = applied(folder, hdr, ['--set', 'gamma=1.1']);
      const counts = { r: 0, g: 0, b: 0, luma: 0 };
      for (let i = 0; i < graded.width * graded.height; ++i) {
        const px = [0, 1, 2].map((c) => graded.data[i * graded.channels + c]);
        px.forEach((v, c) => { if (!Number.isFinite(v)) counts['rgb'[c]] += 1; });
        if (px.some((v) => !Number.isFinite(v))) counts.luma += 1;
      }
      assert.deepEqual(JSON.parse(await page.locator('[data-scope="histogram"]').getAttribute('data-nonfinite')), counts);
      const reads = await page.$$eval('[data-scope-reads]', (els) => els.map((e) => e.textContent));
      assert.match(reads[0], /^ACEScg values/);
      for (const text of reads.slice(1)) assert.match(text, /sRGB, ACES 1\.0 - SDR Video \(as shown/);
      assert.equal(await page.locator('[data-exposure-acts]').textContent(), 'on ACEScg values (scene-linear)');

      await page.locator('button[data-zoom="1"]').click();
      await settled(page);
      const box = await page.locator('[data-view]').boundingBox();
      const at = { x: Math.floor(box.x + box.width / 2) + 0.5, y: Math.floor(box.y + box.height / 2) + 0.5 };
      await page.mouse.click(at.x, at.y);
      await settled(page);
      const shot = readPng(await page.screenshot({ clip: { x: Math.floor(at.x), y: Math.floor(at.y), width: 1, height: 1 } }));
      const pixel = [...shot.data.slice(0, 3)];
      const chip = await page.locator('[data-stage="result"] [data-chip]').evaluate((c) => getComputedStyle(c).backgroundColor);
      const chipBytes = /rgb\((\d+), (\d+), (\d+)\)/.exec(chip).slice(1).map(Number);
      assert.deepEqual(chipBytes, pixel, 'the result chip is the colour shown under the probe');

      // The probed value through the same view by OpenColorIO's own tool.
      const result = (await page.locator('[data-stage="result"]').getAttribute('data-rgba')).split(' ').map(Number);
      tool('oiiotool', ['--pattern', `constant:color=${result.slice(0, 3).join(',')}`, '1x1', '3', '-d', 'float', '-o', 'px.exr'], folder);
      tool('ocioconvert', ['--view', 'px.exr', 'ACEScg', 'px.dpx', 'sRGB', view], folder);
      const want = [...readDpx(path.join(folder, 'px.dpx')).data.slice(0, 3)].map(previewByte);
      chipBytes.forEach((b, c) => assert.ok(Math.abs(b - want[c]) <= 1, `chip ${chipBytes} against ocioconvert ${want}`));
      if (artifacts) {
        fs.mkdirSync(artifacts, { recursive: true });
        await page.screenshot({ path: path.join(artifacts, 'viewer-hdr-1to1.png'), fullPage: true });
        await page.locator('button[data-zoom="fit"]').click();
        await settled(page);
        await page.screenshot({ path: path.join(artifacts, 'viewer-hdr-fit.png'), fullPage: true });
      }
    }, folder);
  });
});
