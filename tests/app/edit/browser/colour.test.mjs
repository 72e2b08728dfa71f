// The editor's colour-space pickers, in a real Chromium: a scene-linear picture taken from the space
// picked, graded in the working space picked and shown through the display and view picked, as
// OpenColorIO's own ocioconvert gives the same pictures; and every name the page can send checked
// by the server.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import path from 'node:path';
import { api, launchBrowser, previewByte, readDpx, run, settled, tempFolder, withEditor } from './harness.mjs';

const config = path.join(path.dirname(process.env.TX_TINTRIX), '..', 'share', 'tintrix', 'tintrix.ocio');
const tools = ['ocioconvert', 'ociocheck', 'oiiotool'];
const missing = tools.filter((t) => spawnSync('sh', ['-c', `command -v ${t}`]).status !== 0);
const skip = missing.length ? `skipped: ${missing.join(', ')} not installed (scripts/deps.sh installs them)` : false;

let browser;
before(async () => { if (!skip) browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

function tool(name, args, cwd) {
  const r = spawnSync(name, args, { cwd, encoding: 'utf8', env: { ...process.env, OCIO: config } });
  if (r.status !== 0) throw new Error(`${name} ${args.join(' ')}: status ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// The config's spaces and (display, view) pairs as OpenColorIO's ociocheck lists them.
function configListing() {
  const lines = tool('ociocheck', ['--iconfig', config]).split('\n');
  const section = (title) => {
    const from = lines.indexOf(`** ${title} **`) + 1;
    const to = lines.findIndex((l, i) => i >= from && l.startsWith('** '));
    return lines.slice(from, to).filter((l) => l.trim());
  };
  const pairs = section('(Display, View) pairs').map((l) => /^\((.*?), (.*)\)$/.exec(l).slice(1));
  return { spaces: section('ColorSpaces'), pairs };
}

const W = 24;
const H = 16;
const FROM = 'Linear Rec.709 (sRGB)';
const WORKING = 'ACEScg';
const GRADE = ['--set', 'gamma=1.3'];

// What the page should show of lin.exr through DISPLAY / VIEW, before and after the grade made in
// WORKING: the float pixels of ocioconvert's results.
function expected(folder, display, view) {
  const tag = `${display}-${view}`.replace(/[^A-Za-z0-9]+/g, '_');
  tool('ocioconvert', ['--view', 'lin.exr', FROM, `before_${tag}.dpx`, display, view], folder);
  tool('ocioconvert', ['lin.exr', FROM, 'working.exr', WORKING], folder);
  run(['apply', path.join(folder, 'working.exr'), path.join(folder, 'graded.exr'), '--quiet', ...GRADE]);
  tool('ocioconvert', ['--view', 'graded.exr', WORKING, `after_${tag}.dpx`, display, view], folder);
  return {
    before: readDpx(path.join(folder, `before_${tag}.dpx`)),
    after: readDpx(path.join(folder, `after_${tag}.dpx`)),
  };
}

// The RGB bytes the page shows in the preview image WHICH, at the picture's own size.
async function shownPixels(page, which) {
  return page.locator(`[data-preview="${which}"]`).evaluate((img) => {
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0);
    const rgba = g.getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, channels: 4, data: [...rgba] };
  });
}

// The preview's float pixels, as the server renders them, and the page's own picture, against WANT.
async function assertPreview(page, editor, which, want, what) {
  const res = await api(editor, `/api/preview/image.f32?view=${which}`);
  assert.equal(res.status, 200);
  const floats = new Float32Array(await res.arrayBuffer());
  const png = await shownPixels(page, which === 'before' ? 'before' : 'image');
  assert.deepEqual([png.width, png.height, floats.length], [W, H, W * H * 4], what);
  for (let i = 0; i < W * H; ++i) {
    for (let c = 0; c < 3; ++c) {
      const e = want.data[i * want.channels + c];
      const label = `${what}: pixel ${i}, channel ${c}`;
      assert.ok(Math.abs(floats[i * 4 + c] - e) <= 1e-5 * Math.max(1, Math.abs(e)), `${label}: ${floats[i * 4 + c]} vs ${e}`);
      assert.ok(Math.abs(png.data[i * png.channels + c] - previewByte(e)) <= 1, `${label} on the page`);
    }
  }
}

const picked = (page) => page.$$eval('[data-colour]', (els) => Object.fromEntries(els.map((el) => [el.dataset.colour, {
  value: el.value, disabled: el.disabled, items: [...el.options].map((o) => o.value),
}])));

async function pick(page, which, value) {
  await page.locator(`[data-colour="${which}"]`).selectOption(value);
  await settled(page);
}

describe('tintrix edit: the colour-space pickers', { skip }, () => {
  it('list the config\'s spaces, displays and views, and a pick changes preview and probe as ocioconvert does', async () => {
    const folder = tempFolder();
    // A scene-linear picture with values well above 1, in no space its file names.
    tool('oiiotool', ['--pattern', 'fill:topleft=0,0,0:topright=4,0.5,0:bottomleft=0,2,0.1:bottomright=1,1,6',
      `${W}x${H}`, '3', '-d', 'float', '-o', 'lin.exr'], folder);
    const listing = configListing();
    const [display] = listing.pairs[0];
    const views = listing.pairs.filter(([d]) => d === display).map(([, v]) => v);
    assert.ok(views.length >= 2, 'the config offers two views to choose between');
    const plain = readDpx((run(['apply', path.join(folder, 'lin.exr'), path.join(folder, 'plain.dpx'), '--depth', 'float',
      '--quiet', ...GRADE]), path.join(folder, 'plain.dpx')));
    const first = expected(folder, display, views[0]);
    const second = expected(folder, display, views[1]);
    const working = readDpx((tool('ocioconvert', ['lin.exr', FROM, 'working.dpx', WORKING], folder),
      path.join(folder, 'working.dpx')));

    await withEditor(browser, ['--image', path.join(folder, 'lin.exr'), ...GRADE], async (page, editor) => {
      let shown = await picked(page);
      assert.deepEqual(shown.from.items, ['', ...listing.spaces], 'the file\'s own space, then the config\'s in order');
      assert.deepEqual(shown.working.items, ['', ...listing.spaces]);
      assert.deepEqual(shown.display.items, [...new Set(listing.pairs.map(([d]) => d))]);
      assert.deepEqual(shown.view.items, views);
      assert.deepEqual([shown.working.value, shown.display.disabled, shown.view.disabled], ['', true, true],
        'without a working space the values are graded and shown as stored');
      await assertPreview(page, editor, 'after', plain, 'graded as stored');

      await pick(page, 'from', FROM);
      await pick(page, 'working', WORKING);
      shown = await picked(page);
      assert.deepEqual([shown.from.value, shown.working.value, shown.display.value, shown.view.value],
        [FROM, WORKING, display, views[0]]);
      await assertPreview(page, editor, 'before', first.before, `before, ${views[0]}`);
      await assertPreview(page, editor, 'after', first.after, `after, ${views[0]}`);
      // The probe's source is the pixel taken into the working space.
      const box = await page.locator('[data-preview="image"]').boundingBox();
      await page.mouse.click(box.x + (5.5 * box.width) / W, box.y + (9.5 * box.height) / H);
      await settled(page);
      const source = (await page.locator('[data-probe] [data-stage="source"]').getAttribute('data-rgba')).split(' ').map(Number);
      const i = (9 * W + 5) * working.channels;
      for (let c = 0; c < 3; ++c) assert.ok(Math.abs(source[c] - working.data[i + c]) <= 1e-5 * Math.max(1, working.data[i + c]));

      await pick(page, 'view', views[1]);
      await assertPreview(page, editor, 'before', second.before, `before, ${views[1]}`);
      await assertPreview(page, editor, 'after', second.after, `after, ${views[1]}`);

      await pick(page, 'working', '');
      await assertPreview(page, editor, 'after', plain, 'graded as stored again');
    }, folder);
  });

  it('shows the note on pixels that are not finite, and Clamp negatives, the way out, clears it', async () => {
    const folder = tempFolder();
    // Pure ACEScg green, which sRGB's gamut leaves negative: the gamma makes NaN of it.
    tool('oiiotool', ['--pattern', 'constant:color=0,0.9,0', '4x4', '3', '-d', 'float', '-o', 'green.exr'], folder);
    await withEditor(browser, ['--image', path.join(folder, 'green.exr'), '--from', 'ACEScg', '--working', 'sRGB - Texture',
      '--set', 'gamma=1.1'], async (page) => {
      const note = page.locator('[data-nonfinite-note]');
      await note.waitFor({ state: 'visible' });
      assert.match(await note.textContent(), /^16 pixels of the result are not finite \(16 NaN, 0 infinite\), the first at x 0 y 0: likely the conversion into the working space leaves the source pixel there negative .*; Clamp negatives clamps what the conversion hands the map at 0$/);
      const clamp = page.locator('[data-colour-clamp]');
      assert.equal(await clamp.isChecked(), false, 'off unless asked for');
      await clamp.check();
      await settled(page);
      await note.waitFor({ state: 'hidden' });
      assert.equal(await note.textContent(), '');
    }, folder);
  });

  it('the server refuses a name the config does not know, and what is chosen stays', async () => {
    const folder = tempFolder();
    tool('oiiotool', ['--pattern', 'constant:color=0.5,1.5,3', '4x4', '3', '-d', 'float', '-o', 'lin.exr'], folder);
    await withEditor(browser, ['--image', path.join(folder, 'lin.exr'), '--from', FROM, '--working', WORKING],
      async (page, editor) => {
        const post = (body) => api(editor, '/api/colour', {
          method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
        });
        const spaces = async () => (await (await api(editor, '/api/state')).json()).spaces;
        const was = await spaces();
        const cases = [
          [{ working: 'ACEScgg' }, 400, /working ACEScgg: no colour space of that name.*ACEScg/],
          [{ from: 'Nowhere' }, 400, /from Nowhere: no colour space of that name/],
          [{ display: 'Cinema' }, 400, /display Cinema: no display of that name/],
          [{ view: 'Sepia' }, 400, /view Sepia: display .* has no view of that name/],
          [{ working: 3 }, 400, /'working' is not a text/],
          [{ space: 'ACEScg' }, 400, /unknown field 'space'/],
          [{ look: 'Sepia' }, 400, /look Sepia: no look of that name.*Blue Light Artifact Fix/],
          [{}, 400, /no colour space, display, view or look is named/],
          [{ from: '' }, 409, /lin\.exr: its file names no colour space the config holds/],
        ];
        for (const [body, status, message] of cases) {
          const res = await post(body);
          assert.equal(res.status, status, JSON.stringify(body));
          assert.match(await res.text(), message, JSON.stringify(body));
          assert.deepEqual(await spaces(), was, `${JSON.stringify(body)} changes nothing`);
        }
        const without = await fetch(`http://127.0.0.1:${editor.port}/api/colour`, {
          method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"working":""}',
        });
        assert.equal(without.status, 403, 'a request without the token is refused');
        assert.deepEqual(await spaces(), was);
        // An alias is taken by the space's own name.
        const res = await post({ working: 'lin_ap1' });
        assert.equal(res.status, 200);
        assert.equal((await res.json()).spaces.working, 'ACEScg');
        await settled(page);
      }, folder);
  });
});
