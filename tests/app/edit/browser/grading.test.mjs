// The editor as a grading tool, in a real Chromium: the probe through the stages, the scopes of the
// graded picture, the wipe and the clip view, undo and redo, keys on the time line, what becomes
// of a typed value, and captions that fit. Every expectation comes from outside the page: the
// tintrix program (eval, apply, scene, rollout), the picture written here, and measured boxes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import {
  artifacts, launchBrowser, openEditorPage, readDpx, readPng, rollout, run, settled, startEditor, stopEditor,
  tempFolder, writePng,
  withEditor as withEditorIn,
  PARAMS, control,
} from './harness.mjs';

let browser;

before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const withEditor = (args, body, folder) => withEditorIn(browser, args, body, folder);

const sets = (list) => list.flatMap((s) => ['--set', s]);

// A picture of W x H pixels whose colours all differ, written into FOLDER.
function picture(folder, w, h, name = 'picture.png') {
  const file = path.join(folder, name);
  writePng(file, w, h, (x, y) => [(x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * 113 + y * 29) % 256]);
  return file;
}

// The float pixels `tintrix apply` writes for FILE with ARGS.
function applied(folder, file, args) {
  const out = path.join(folder, `applied-${Math.random().toString(36).slice(2)}.dpx`);
  run(['apply', file, out, '--depth', 'float', '--quiet', ...args]);
  const image = readDpx(out);
  fs.rmSync(out);
  return image;
}

// The page point over the centre of pixel (x, y) of a W x H picture.
async function pointOver(page, x, y, w, h) {
  const box = await page.locator('[data-preview="image"]').boundingBox();
  return { x: box.x + ((x + 0.5) * box.width) / w, y: box.y + ((y + 0.5) * box.height) / h };
}

async function probed(page) {
  return page.locator('[data-probe]').evaluate((p) => ({
    x: Number(p.dataset.x),
    y: Number(p.dataset.y),
    stages: Object.fromEntries([...p.querySelectorAll('[data-stage]')].map((s) => [s.dataset.stage, s.dataset.rgba])),
  }));
}

const evalOne = (args, rgba) => run(['eval', ...args], `${rgba.map((v) => v.toPrecision(9)).join(' ')}\n`).trim();

// The histogram of an image by the rule the page states: a finite v in bin floor(v * 256), held
// to 0..255; luma the BT.709 weights in single precision.
function histogramOf(image) {
  const f = Math.fround;
  const bins = { r: Array(256).fill(0), g: Array(256).fill(0), b: Array(256).fill(0), luma: Array(256).fill(0) };
  const put = (key, v) => {
    if (Number.isFinite(v)) bins[key][Math.min(255, Math.max(0, Math.floor(v * 256)))] += 1;
  };
  for (let i = 0; i < image.width * image.height; ++i) {
    const [r, g, b] = image.data.slice(i * image.channels, i * image.channels + 3);
    put('r', r);
    put('g', g);
    put('b', b);
    put('luma', f(f(f(f(0.2126) * r) + f(f(0.7152) * g)) + f(f(0.0722) * b)));
  }
  return bins;
}

describe('tintrix edit as a grading tool', () => {
  it('the probe shows the picture\'s pixel and each stage as tintrix eval gives it with the chain cut there', async () => {
    const folder = tempFolder();
    const file = picture(folder, 24, 10);
    const grade = ['gamma=2.2', 'hsl_on=1', 'hsl_hue_off=40', 'hsv_on=1', 'hsv_sat_gain=50', 'post_on=1', 'post_invert=1'];
    // Each stage's colour is the chain switched off after it; a stage that is off passes its input on.
    const cuts = {
      pre: ['hsl_on=0', 'hsv_on=0', 'rgba_on=0', 'post_on=0'],
      hsl: ['hsv_on=0', 'rgba_on=0', 'post_on=0'],
      hsv: ['rgba_on=0', 'post_on=0'],
      rgba: ['post_on=0'],
      post: [],
      result: [],
    };
    const source = applied(folder, file, []);
    await withEditor(['--image', file, ...sets(grade)], async (page) => {
      for (const [x, y] of [[17, 6], [0, 0], [23, 9]]) {
        const at = await pointOver(page, x, y, 24, 10);
        await page.mouse.click(at.x, at.y);
        await settled(page);
        const shown = await probed(page);
        assert.deepEqual([shown.x, shown.y], [x, y], 'the probe names the clicked pixel');
        const i = (y * 24 + x) * source.channels;
        const pixel = [...source.data.slice(i, i + 3), 1];
        assert.deepEqual(shown.stages.source.split(' ').map(Number).map(Math.fround), pixel.map(Math.fround),
          'the source is the picture\'s own pixel');
        for (const [stage, cut] of Object.entries(cuts)) {
          assert.equal(shown.stages[stage], evalOne(sets([...grade, ...cut]), pixel), `pixel ${x},${y}: ${stage}`);
        }
      }
      // Dragging takes the probe along; it rests where the drag ends.
      const from = await pointOver(page, 2, 2, 24, 10);
      const to = await pointOver(page, 20, 7, 24, 10);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 8 });
      await page.mouse.up();
      await settled(page);
      const end = await probed(page);
      assert.deepEqual([end.x, end.y], [20, 7]);
    }, folder);
  });

  it('with a map varying over the picture the probe\'s result is the pixel tintrix apply writes', async () => {
    const folder = tempFolder();
    const file = picture(folder, 16, 12);
    const args = [...sets(['hsl_on=1', 'hsl_sat_off=40']), '--map', 'hsl_sat_off_tex=gradient:u'];
    const graded = applied(folder, file, args);
    await withEditor(['--image', file, ...args], async (page) => {
      for (const [x, y] of [[3, 4], [14, 1]]) {
        const at = await pointOver(page, x, y, 16, 12);
        await page.mouse.click(at.x, at.y);
        await settled(page);
        const { stages } = await probed(page);
        const i = (y * 16 + x) * graded.channels;
        assert.deepEqual(stages.result.split(' ').slice(0, 3).map(Number).map(Math.fround),
          [...graded.data.slice(i, i + 3)], `pixel ${x},${y}`);
      }
    }, folder);
  });

  it('the histogram counts every pixel of the graded picture at full size, as tintrix apply grades it', async () => {
    const folder = tempFolder();
    // Larger than the preview, so that the scopes cannot be read from the shrunk picture.
    const file = picture(folder, 700, 300);
    const grade = ['gamma=1.7', 'hsv_on=1', 'hsv_val_gain=130'];
    const expected = histogramOf(applied(folder, file, sets(grade)));
    await withEditor(['--image', file, ...sets(grade)], async (page) => {
      const bins = JSON.parse(await page.locator('[data-scope="histogram"]').getAttribute('data-bins'));
      assert.deepEqual(bins, expected);
      assert.equal(bins.r.reduce((a, b) => a + b, 0), 700 * 300);
      for (const scope of ['waveform', 'vectorscope']) {
        const size = await page.locator(`[data-scope="${scope}"]`).evaluate((img) => img.naturalWidth);
        assert.ok(size > 0, `the ${scope} is drawn`);
      }
      // A change is followed by the scopes.
      await control(page, 1086).fill('1');
      await control(page, 1086).press('Enter');
      await settled(page);
      const after = JSON.parse(await page.locator('[data-scope="histogram"]').getAttribute('data-bins'));
      assert.deepEqual(after, histogramOf(applied(folder, file, sets(['gamma=1', 'hsv_on=1', 'hsv_val_gain=130']))));
    }, folder);
  });

  it('the parade and the vectorscope put a flat colour at its levels and at its chroma', async () => {
    const folder = tempFolder();
    const file = path.join(folder, 'flat.png');
    const colour = [40, 120, 200];
    writePng(file, 64, 32, () => colour);
    await withEditor(['--image', file], async (page) => {
      const pixels = (scope) => page.locator(`[data-scope="${scope}"]`).evaluate((img) => {
        const c = document.createElement('canvas');
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return { width: c.width, height: c.height, data: [...g.getImageData(0, 0, c.width, c.height).data] };
      });
      const f = Math.fround;
      const [r, g, b] = colour.map((v) => f(v / 255));
      const bin = (v) => Math.min(255, Math.max(0, Math.floor(v * 256)));
      // Three panels of one column per pixel column, level 0 at the bottom: one lit row in each.
      const parade = await pixels('waveform');
      assert.deepEqual([parade.width, parade.height], [3 * 64, 256]);
      [r, g, b].forEach((v, c) => {
        const lit = [];
        for (let y = 0; y < 256; ++y) if (parade.data[(y * parade.width + c * 64 + 10) * 4 + c] > 0) lit.push(y);
        assert.deepEqual(lit, [255 - bin(v)], `panel ${'RGB'[c]}`);
      });
      // BT.709 chroma, +Cr up: one lit cell.
      const luma = f(f(f(f(0.2126) * r) + f(f(0.7152) * g)) + f(f(0.0722) * b));
      const cell = (c) => Math.min(255, Math.max(0, Math.floor(f(f(c + 0.5) * 256))));
      const u = cell(f(f(b - luma) / f(1.8556)));
      const v = 255 - cell(f(f(r - luma) / f(1.5748)));
      const scope = await pixels('vectorscope');
      const lit = [];
      for (let i = 0; i < 256 * 256; ++i) if (scope.data[i * 4 + 1] > 60) lit.push([i % 256, Math.floor(i / 256)]);
      assert.deepEqual(lit, [[u, v]]);
    }, folder);
  });

  it('the wipe shows before on its left and after on its right; B shows the whole picture before and back', async () => {
    const folder = tempFolder();
    const file = path.join(folder, 'flat.png');
    writePng(file, 64, 32, () => [40, 120, 200]);
    await withEditor(['--image', file, ...sets(['post_on=1', 'post_invert=1'])], async (page) => {
      const img = page.locator('[data-preview="image"]');
      const box = await img.boundingBox();
      const colourAt = async (fx) => {
        const shot = readPng(await page.screenshot({ clip: box }));
        const x = Math.floor(fx * shot.width);
        const o = (Math.floor(shot.height / 2) * shot.width + x) * shot.channels;
        return [...shot.data.slice(o, o + 3)];
      };
      const beforeColour = [40, 120, 200];
      const afterColour = [255 - 40, 255 - 120, 255 - 200];
      assert.deepEqual(await colourAt(0.25), afterColour, 'no wipe: all after');

      const handle = page.locator('[data-wipe]');
      const h = await handle.boundingBox();
      await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, h.y + h.height / 2, { steps: 6 });
      await page.mouse.up();
      const position = Number(await handle.getAttribute('data-position'));
      assert.ok(Math.abs(position - 0.5) < 0.05, `the wipe is at the middle (${position})`);
      assert.deepEqual(await colourAt(0.2), beforeColour, 'left of the wipe: before');
      assert.deepEqual(await colourAt(0.8), afterColour, 'right of the wipe: after');

      await page.locator('body').press('b');
      await settled(page);
      assert.deepEqual(await colourAt(0.8), beforeColour, 'B: the whole picture before');
      await page.locator('body').press('b');
      await settled(page);
      assert.deepEqual(await colourAt(0.8), afterColour, 'B again: after');
    }, folder);
  });

  it('the clip view marks pixels a clamp changed, zero alpha the un-multiply skips, and results not finite', async () => {
    const folder = tempFolder();
    const file = path.join(folder, 'alpha.png');
    const pixel = (x, y) => [x * 30, y * 60, 128, (x + y) % 3 === 0 ? 0 : 255];
    writePng(file, 8, 4, pixel, 4);
    const cases = [
      {
        grade: ['pre_unmultiply=1', 'pre_clamp_on=1', 'pre_clamp_min=0.3'],
        want: (p) => (p[3] === 0 ? 'skipped' : p.some((v) => v < 0.3) ? 'clamped' : 'plain'),
      },
      {
        // A brightness and a red gain of 10^28 each overflow red to infinity.
        grade: ['brightness=1e30', 'rgba_on=1', 'red_gain=1e30'],
        want: (p, graded) => (graded.some((v) => !Number.isFinite(v)) ? 'not finite' : 'plain'),
      },
    ];
    for (const { grade, want } of cases) {
      const graded = applied(folder, file, sets(grade));
      await withEditor(['--image', file, ...sets(grade)], async (page) => {
        await page.locator('[data-action="clip-view"]').click();
        await settled(page);
        const shown = await page.locator('[data-preview="clip"]').evaluate((img) => {
          const c = document.createElement('canvas');
          c.width = img.naturalWidth;
          c.height = img.naturalHeight;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0);
          return [...g.getImageData(0, 0, c.width, c.height).data];
        });
        assert.equal(shown.length, 8 * 4 * 4);
        for (let y = 0; y < 4; ++y) {
          for (let x = 0; x < 8; ++x) {
            const o = (y * 8 + x) * 4;
            const got = shown.slice(o, o + 3).join();
            const kind = { '0,255,255': 'skipped', '255,0,255': 'clamped', '255,0,0': 'not finite' }[got] || 'plain';
            const i = (y * 8 + x) * graded.channels;
            const out = [...graded.data.slice(i, i + graded.channels)];
            assert.equal(kind, want(pixel(x, y).map((b) => b / 255), out), `${grade.join(' ')}: pixel ${x},${y}: ${got}`);
          }
        }
      }, folder);
    }
  });

  it('undo and redo step through every change, and Save writes what the page shows', async () => {
    const folder = tempFolder();
    const scene = path.join(folder, 'graded.txs');
    run(['scene', 'new', scene]);
    const editor = await startEditor([scene], folder);
    const page = await openEditorPage(browser, editor);
    const saved = async () => {
      await page.locator('[data-action="save"]').click();
      await page.waitForFunction(() => document.querySelector('[data-status]').dataset.kind === 'saved');
      await page.evaluate(() => { document.querySelector('[data-status]').dataset.kind = 'info'; });
      return run(['scene', 'show', scene]).replaceAll(scene, 'SCENE');
    };
    const reference = (list) => {
      const file = path.join(folder, `reference-${list.length}.txs`);
      run(['scene', 'new', file, ...sets(list)]);
      const text = run(['scene', 'show', file]).replaceAll(file, 'SCENE');
      fs.rmSync(file);
      return text;
    };
    try {
      await control(page, 1029).fill('25');
      await control(page, 1029).press('Enter');
      await settled(page);
      await control(page, 1107).click();  // hsl_on
      await settled(page);
      // A drag of the gamma spinner is one change, however many steps it sends.
      const spin = await control(page, 1087).boundingBox();
      await page.mouse.move(spin.x + spin.width / 2, spin.y + spin.height / 2);
      await page.mouse.down();
      await page.mouse.move(spin.x + spin.width / 2, spin.y + spin.height / 2 - 20, { steps: 10 });
      await page.mouse.up();
      await settled(page);
      assert.equal(await control(page, 1086).inputValue(), '1.100');
      // The steps' sum depends on how they were sent; the scene is compared with what the page shows.
      const afterDrag = await saved();
      assert.ok(Math.abs(Number(/gamma = (\S+)/.exec(afterDrag)[1]) - 1.1) < 1e-5, 'Save writes the dragged gamma');

      await page.locator('[data-action="undo"]').click();
      await settled(page);
      assert.equal(await control(page, 1086).inputValue(), '1.000', 'the whole drag is undone at once');
      const all = ['brightness=25', 'hsl_on=1'];
      assert.equal(await saved(), reference(all));

      await page.locator('body').press('Control+z');
      await settled(page);
      assert.equal(await control(page, 1107).isChecked(), false);
      assert.equal(await saved(), reference(['brightness=25']));

      await page.locator('body').press('Control+Shift+z');
      await settled(page);
      assert.equal(await control(page, 1107).isChecked(), true);
      assert.equal(await saved(), reference(all));
      await page.locator('[data-action="redo"]').click();
      await settled(page);
      assert.equal(await control(page, 1086).inputValue(), '1.100');
      assert.equal(await saved(), afterDrag, 'redo makes the drag again');
      await page.locator('[data-action="undo"]').click();
      await settled(page);

      // A map assignment and Reset are changes like any other.
      await control(page, 1081).click();  // hsl_sat_off_tex
      await page.locator('[data-chooser-kind]').selectOption('checker');
      await page.locator('[data-chooser-ok]').click();
      await page.waitForFunction(() => document.querySelector('[data-control="1081"]').textContent === 'M');
      await settled(page);
      await control(page, 1065).click();
      await page.locator('[data-box] [data-answer="yes"]').click();
      await settled(page);
      assert.equal(await saved(), reference([]), 'Reset');
      await page.locator('[data-action="undo"]').click();
      await settled(page);
      assert.equal(await control(page, 1081).textContent(), 'M', 'undoing Reset brings the map back');
      await page.locator('[data-action="undo"]').click();
      await settled(page);
      assert.equal(await control(page, 1081).textContent(), rollout(['--click', '1107']).pages[0].controls
        .find((c) => c.id === 1081).text, 'and undoing the assignment takes it away');
      assert.equal(await saved(), reference(all));
      // A new change after undoing leaves nothing to redo.
      await control(page, 1029).fill('5');
      await control(page, 1029).press('Enter');
      await settled(page);
      assert.equal(await page.locator('[data-action="redo"]').isDisabled(), true);
      // A list pick too.
      await control(page, 1109).click();  // rgba_on
      await settled(page);
      const beforePick = await saved();
      await control(page, 1033).selectOption({ index: 13 });
      await settled(page);
      assert.notEqual(await saved(), beforePick);
      await page.locator('body').press('Control+z');
      await settled(page);
      assert.equal(await control(page, 1033).evaluate((el) => el.selectedIndex), 0);
      assert.equal(await saved(), beforePick);
    } finally {
      await page.close();
      const end = await stopEditor(editor);
      assert.equal(end.code, 0);
    }
  });

  it('keys are marked on the time line, animated controls say so, and a typed frame moves the time', async () => {
    const folder = tempFolder();
    const scene = path.join(folder, 'keys.txs');
    run(['scene', 'new', scene, '--set', 'gamma=1@0,2@30', '--set', 'brightness=0@15,10@45']);
    await withEditor([scene], async (page) => {
      const frames = await page.$$eval('[data-key-marker]', (els) => els.map((e) => Number(e.dataset.frame)));
      assert.deepEqual(frames, [0, 15, 30, 45]);
      const animated = await page.$$eval(`[data-rollout="${PARAMS}"] [data-animated="true"]`,
        (els) => els.map((e) => Number(e.dataset.control)).sort((a, b) => a - b));
      assert.deepEqual(animated, [1029, 1030, 1086, 1087], 'the edits and spinners of gamma and brightness');
      const look = await control(page, 1086).evaluate((el) => getComputedStyle(el).backgroundColor);
      const plain = await control(page, 1054).evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.notEqual(look, plain, 'an animated control looks different');

      const field = page.locator('[data-time="field"]');
      await field.fill('15');
      await field.press('Enter');
      await settled(page);
      assert.equal(await page.locator('[data-time="slider"]').inputValue(), '15');
      assert.equal(await control(page, 1086).inputValue(),
        rollout(['--scene', scene, '--time', '15']).pages[0].controls.find((c) => c.id === 1086).text);
    }, folder);
  });

  it('a typed value beyond the limits takes the limit and says so; one that is no number is left and said', async () => {
    await withEditor([], async (page) => {
      const gammaAfter = (typed) => rollout(['--type', `1086=${typed}`]).pages[0].controls.find((c) => c.id === 1086).text;
      const cases = [
        { typed: '50', shows: gammaAfter('50'), note: /above the limit.*10/ },
        { typed: '0.0001', shows: gammaAfter('0.0001'), note: /below the limit.*0\.01/ },
        { typed: 'abc', shows: '1.000', note: /"abc" is not a number/ },
        { typed: '2', shows: gammaAfter('2'), note: null },
      ];
      for (const c of cases) {
        await control(page, 1086).fill('1');
        await control(page, 1086).press('Enter');
        await settled(page);
        await control(page, 1086).fill(c.typed);
        await control(page, 1086).press('Enter');
        await settled(page);
        assert.equal(await control(page, 1086).inputValue(), c.shows, `typed ${c.typed}`);
        const note = page.locator(`[data-note][data-for="1086"]`);
        if (c.note) assert.match(await note.textContent(), c.note, `typed ${c.typed}`);
        else assert.equal(await note.count(), 0, `typed ${c.typed}: no note`);
      }
    });
  });

  it('no two visible controls of a rollout overlap, and each stays inside its group', async () => {
    await withEditor([], async (page) => {
      await page.locator('[data-rollout="About"] .rollup-title').click();
      await settled(page);
      const rollouts = await page.$$eval('[data-rollout]', (els) => els.map((r) => ({
        title: r.dataset.rollout,
        boxes: [...r.querySelectorAll('[data-control]')].flatMap((el) => {
          const placed = el.closest('.control') || el;
          if (placed.offsetParent === null) return [];
          const frame = placed.getBoundingClientRect();
          // What is drawn: the element and its text wherever the text runs; of a group box its caption.
          const rects = [];
          if (el.dataset.kind === 'group box') {
            rects.push(el.querySelector('.caption').getBoundingClientRect());
          } else {
            rects.push(frame);
            const range = document.createRange();
            range.selectNodeContents(placed);
            rects.push(...range.getClientRects());
          }
          const drawn = rects.filter((q) => q.width > 0 && q.height > 0).reduce((a, q) => ({
            l: Math.min(a.l, q.left), t: Math.min(a.t, q.top), r: Math.max(a.r, q.right), b: Math.max(a.b, q.bottom),
          }), { l: Infinity, t: Infinity, r: -Infinity, b: -Infinity });
          return [{ id: el.dataset.control, kind: el.dataset.kind, text: placed.textContent.trim(), drawn,
            frame: { l: frame.left, t: frame.top, r: frame.right, b: frame.bottom } }];
        }),
      })));
      const overlap = (a, b) => Math.min(a.r, b.r) - Math.max(a.l, b.l) > 0.5 && Math.min(a.b, b.b) - Math.max(a.t, b.t) > 0.5;
      const inside = (a, g) => a.l >= g.l - 0.5 && a.r <= g.r + 0.5 && a.t >= g.t - 0.5 && a.b <= g.b + 0.5;
      let measured = 0;
      for (const { title, boxes } of rollouts) {
        assert.ok(boxes.length > 0, `${title} shows its controls`);
        measured += boxes.length;
        for (let i = 0; i < boxes.length; ++i) {
          for (let j = i + 1; j < boxes.length; ++j) {
            const a = boxes[i];
            const b = boxes[j];
            assert.ok(!overlap(a.drawn, b.drawn), `${title}: ${a.id} "${a.text}" and ${b.id} "${b.text}" overlap`);
          }
        }
        for (const g of boxes.filter((b) => b.kind === 'group box')) {
          for (const c of boxes.filter((b) => b.kind !== 'group box' && inside(b.frame, g.frame))) {
            assert.ok(inside(c.drawn, g.frame), `${title}: ${c.id} "${c.text}" runs out of the group "${g.text}"`);
          }
        }
      }
      assert.ok(measured > 100);
      // The dialog units are kept: a control stands at its template rectangle.
      const rect = await control(page, 1029).evaluate((el) => {
        const p = el.closest('.page').getBoundingClientRect();
        const r = el.getBoundingClientRect();
        return [r.left - p.left, r.top - p.top, r.width, r.height];
      });
      assert.deepEqual(rect, [117, 76, 45, 16]);
    });
  });

  it('keeps a screenshot of the editor with its scopes and a probe', async () => {
    await withEditor([...sets(['hsl_on=1', 'hsl_hue_off=25', 'gamma=1.2'])], async (page) => {
      await page.setViewportSize({ width: 1400, height: 1000 });
      const box = await page.locator('[data-preview="image"]').boundingBox();
      await page.mouse.click(box.x + box.width * 0.3, box.y + box.height * 0.2);
      await settled(page);
      assert.equal(await page.locator('[data-probe] [data-stage]').count(), 7);
      fs.mkdirSync(artifacts, { recursive: true });
      const shot = path.join(artifacts, 'edit-grading.png');
      await page.screenshot({ path: shot, fullPage: true });
      assert.ok(fs.statSync(shot).size > 0);
    });
  });
});
