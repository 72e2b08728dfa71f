// tintrix edit in a real Chromium: the page draws the rollouts the program holds, a person's actions
// change the map as in the host, the preview is the map's own result, Save writes the scene, and
// the server refuses requests that are not the page's.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  api, artifacts, expectedShows, launchBrowser, openEditorPage, previewByte, rollout, run, settled,
  shownControls, startEditor, stopEditor, tempFolder, writePng,
  withEditor as withEditorIn,
  PARAMS, control,
} from './harness.mjs';

let browser;

before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const withEditor = (args, body, folder) => withEditorIn(browser, args, body, folder);


async function typeInto(page, id, text) {
  const edit = control(page, id);
  await edit.fill(text);
  await edit.press('Enter');
  await settled(page);
}

async function click(page, id) {
  await control(page, id).click();
  await settled(page);
}

describe('tintrix edit', () => {
  it('shows every control of both rollouts with the captions and values the windows hold', async () => {
    const expected = rollout();
    await withEditor([], async (page) => {
      const rollouts = await page.$$eval('[data-rollout]', (els) => els.map((e) => e.dataset.rollout));
      assert.deepEqual(rollouts, expected.pages.map((p) => p.title));
      assert.deepEqual(rollouts, [PARAMS, 'About']);
      assert.equal(await page.locator('[data-rollout="About"] .page').isHidden(), true, 'About starts rolled up');
      await page.locator('[data-rollout="About"] .rollup-title').click();
      await settled(page);

      for (const want of expected.pages) {
        const shown = await shownControls(page, want.title);
        assert.equal(shown.length, want.controls.length, `${want.title}: one element per control`);
        if (want.title === PARAMS) assert.equal(shown.length, 121);
        const ids = shown.map((c) => c.id).filter((id) => id !== -1);
        assert.equal(new Set(ids).size, ids.length, 'each id is carried by exactly one element');
        want.controls.forEach((w, i) => {
          const s = shown[i];
          assert.equal(s.id, w.id, `control ${i + 1} in template order`);
          assert.equal(s.kind, w.kind, `control ${w.id}`);
          assert.equal(s.enabled, w.enabled, `control ${w.id} enabled`);
          assert.equal(s.tooltip, w.tooltip, `control ${w.id} tooltip`);
          const shows = expectedShows(w);
          if ('color' in shows) {
            assert.deepEqual(s.color.split(',').map(Number).map(Math.fround), shows.color.split(',').map(Number));
          } else {
            for (const [k, v] of Object.entries(shows)) assert.equal(s[k], v, `control ${w.id}: ${k}`);
          }
          const tags = {
            'check box': 'input:checkbox', edit: 'input:text', 'combo box': 'select:select-one',
            'push button': 'button:button', 'map button': 'button:button', swatch: 'input:color',
          };
          if (tags[s.kind]) assert.equal(`${s.tag}:${s.type}`, tags[s.kind], `control ${w.id} is a real control`);
          if (s.kind === 'combo box') assert.equal(s.items.length, 16);
        });
      }
      const about = await control(page, 1135, 'About').textContent();
      assert.equal(about, rollout().pages[1].controls.find((c) => c.id === 1135).text);
      assert.match(about, /^Tintrix \d+\.\d+\.\d+\.\d+ $/);

      // Tab order is the template's: its enabled tab stops in template order.
      const focusable = (await shownControls(page, PARAMS)).filter((c) => c.tabIndex === 0 && c.enabled).map((c) => c.id);
      assert.ok(focusable.length > 10);
      const order = [];
      await control(page, focusable[0]).focus();
      for (let i = 0; i < focusable.length; ++i) {
        order.push(await page.evaluate(() => Number(document.activeElement.dataset.control)));
        await page.keyboard.press('Tab');
      }
      assert.deepEqual(order, focusable);

      // Each control stands at its template rectangle, in the page's pixels.
      const rect = await control(page, 1029).evaluate((el) => {
        const page = el.closest('.page').getBoundingClientRect();
        const r = el.getBoundingClientRect();
        return [r.left - page.left, r.top - page.top, r.width, r.height];
      });
      assert.deepEqual(rect, [117, 76, 45, 16]);

      fs.mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: path.join(artifacts, 'edit.png'), fullPage: true });
    });
  });

  it('ticking and clearing a stage ON box enables and disables exactly what the rollout does', async () => {
    const initial = rollout().pages[0].controls;
    await withEditor([], async (page) => {
      for (const on of [1106, 1107, 1108, 1109, 1110]) {
        const toggled = rollout(['--click', String(on)]).pages[0].controls;
        const expectChanged = initial.filter((c, i) => c.enabled !== toggled[i].enabled).map((c) => c.id);
        assert.ok(expectChanged.length > 0, `switch ${on} governs some controls`);

        const was = await shownControls(page, PARAMS);
        await click(page, on);
        const now = await shownControls(page, PARAMS);
        const changed = was.filter((c, i) => c.enabled !== now[i].enabled).map((c) => c.id);
        assert.deepEqual(changed, expectChanged, `switch ${on}`);
        assert.notEqual(now.find((c) => c.id === on).checked, was.find((c) => c.id === on).checked);

        await click(page, on);
        const back = await shownControls(page, PARAMS);
        assert.deepEqual(back.map((c) => c.enabled), was.map((c) => c.enabled), `switch ${on} back`);
      }
    });
  });

  it('the preview is what tintrix eval gives for the same colours, after a hue offset is typed', async () => {
    const folder = tempFolder();
    const picture = path.join(folder, 'picture.png');
    writePng(picture, 24, 10, (x, y) => [(x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * 113 + y * 29) % 256]);
    await withEditor(['--image', picture], async (page) => {
      const floats = (view) => page.evaluate(async (v) => {
        const token = new URLSearchParams(location.search).get('token');
        const res = await fetch(`/api/preview/image.f32?view=${v}`, { headers: { 'X-Tintrix-Token': token } });
        return [...new Float32Array(await res.arrayBuffer())];
      }, view);
      const shownBytes = () => page.locator('[data-preview="image"]').evaluate((img) => {
        const c = document.createElement('canvas');
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return [...g.getImageData(0, 0, c.width, c.height).data];
      });
      const untouched = await shownBytes();

      await click(page, 1107);
      await typeInto(page, 1074, '40');
      assert.equal(await control(page, 1074).inputValue(), '40.000');

      const source = await floats('before');
      const corrected = await floats('after');
      assert.equal(source.length, 24 * 10 * 4);
      const input = [];
      for (let i = 0; i < source.length; i += 4) input.push(source.slice(i, i + 4).map((v) => v.toPrecision(9)).join(' '));
      const evaluated = run(['eval', '--set', 'hsl_on=1', '--set', 'hsl_hue_off=40'], input.join('\n') + '\n')
        .trim().split('\n').flatMap((l) => l.split(/\s+/).map((v) => Math.fround(Number(v))));
      assert.deepEqual(corrected, evaluated, 'the preview has the bits of tintrix eval');

      const shown = await shownBytes();
      const expected = [];
      for (let i = 0; i < evaluated.length; i += 4) expected.push(...evaluated.slice(i, i + 3).map(previewByte), 255);
      assert.deepEqual(shown, expected, 'the page shows those colours');
      assert.notDeepEqual(shown, untouched, 'the hue offset changed the picture');

      await page.locator('[data-preview-toggle="before"]').check();
      await settled(page);
      const beforeBytes = [];
      for (let i = 0; i < source.length; i += 4) beforeBytes.push(...source.slice(i, i + 3).map(previewByte), 255);
      assert.deepEqual(await shownBytes(), beforeBytes, 'the before view shows the picture itself');

      const sample = await page.locator('[data-preview="sample"]').evaluate((img) => img.naturalWidth);
      assert.ok(sample > 0, 'the material editor sample is shown');
    }, folder);
  });

  it('spinners step by their scale with the arrows, the keys and a drag, within their limits', async () => {
    await withEditor([], async (page) => {
      const spinner = control(page, 1030);  // brightness
      const value = async (id) => Number(await control(page, id).getAttribute('aria-valuenow'));
      const step = Number(await spinner.getAttribute('data-step'));
      const box = await spinner.boundingBox();

      await page.mouse.click(box.x + box.width / 2, box.y + 2);
      await settled(page);
      assert.equal(await value(1030), Math.fround(step));
      assert.equal(await control(page, 1029).inputValue(), rollout(['--type', `1029=${Math.fround(step)}`])
        .pages[0].controls.find((c) => c.id === 1029).text);

      await spinner.focus();
      await page.keyboard.press('ArrowDown');
      await settled(page);
      assert.equal(await value(1030), 0);

      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 20, { steps: 5 });
      await page.mouse.up();
      await settled(page);
      assert.equal(await control(page, 1029).inputValue(), rollout(['--type', `1029=${10 * step}`]).pages[0].controls
        .find((c) => c.id === 1029).text, 'twenty pixels up are ten steps');

      const gamma = control(page, 1087);
      const low = Number(await gamma.getAttribute('aria-valuemin'));
      await gamma.focus();
      for (let i = 0; i < 15; ++i) await page.keyboard.press('PageDown');
      await settled(page);
      assert.equal(await value(1087), low, 'held at the lower limit');
    });
  });

  it('Reset asks first: No changes nothing, Yes resets and keeps the source', async () => {
    await withEditor(['--map', 'src_tex=0.25,0.5,0.75'], async (page) => {
      await typeInto(page, 1029, '20');
      await click(page, 1107);
      await control(page, 1081).click();  // hsl_sat_off_tex
      await page.locator('[data-chooser-kind]').selectOption('checker');
      await page.locator('[data-chooser-ok]').click();
      // From the click on, the chosen map is either pending or shown, so that settled waits for it.
      assert.equal(await page.evaluate(() => document.documentElement.dataset.pending !== '0' ||
        document.querySelector(`[data-control="1081"]`).textContent === 'M'), true, 'the chosen map is counted');
      await settled(page);
      assert.equal(await control(page, 1081).textContent(), 'M');
      const changed = await shownControls(page, PARAMS);

      const expectedBox = rollout(['--click', '1065']).boxes[0];
      await click(page, 1065);
      const box = page.locator('[data-box]');
      assert.equal(await box.isVisible(), true);
      assert.equal(await page.locator('[data-box-caption]').textContent(), expectedBox.caption);
      assert.equal(await page.locator('[data-box-text]').textContent(), expectedBox.text);
      await page.locator('[data-box] [data-answer="no"]').click();
      await settled(page);
      assert.equal(await box.isVisible(), false);
      assert.deepEqual(await shownControls(page, PARAMS), changed, 'No changes nothing');

      await click(page, 1065);
      await page.locator('[data-box] [data-answer="yes"]').click();
      await settled(page);
      const reset = await shownControls(page, PARAMS);
      const expected = rollout(['--map', 'src_tex=0.25,0.5,0.75']).pages[0].controls;
      expected.forEach((w, i) => {
        assert.equal(reset[i].enabled, w.enabled, `control ${w.id} enabled`);
        assert.equal(reset[i].tooltip, w.tooltip, `control ${w.id} tooltip`);
        const shows = expectedShows(w);
        if (!('color' in shows)) for (const [k, v] of Object.entries(shows)) assert.equal(reset[i][k], v, `control ${w.id}: ${k}`);
      });
      assert.notEqual(await control(page, 1003).textContent(), 'None', 'the source map stays');
    });
  });

  it('Save writes the scene named on the command line, keys included; Quit ends the server', async () => {
    const folder = tempFolder();
    const scene = path.join(folder, 'graded.txs');
    const reference = path.join(folder, 'reference.txs');
    run(['scene', 'new', scene, '--set', 'gamma=1@0,2@30']);
    fs.copyFileSync(scene, reference);
    const editor = await startEditor([scene], folder);
    const page = await openEditorPage(browser, editor);
    try {
      assert.equal(await page.locator('[data-time="slider"]').getAttribute('max'), '100');
      await page.locator('[data-time="slider"]').fill('15');
      await settled(page);
      assert.equal(await page.locator('[data-time="frame"]').textContent(), '15');
      assert.equal(await control(page, 1086).inputValue(), rollout(['--scene', scene, '--time', '15'])
        .pages[0].controls.find((c) => c.id === 1086).text, 'the rollout shows the values at the slider\'s frame');
      await typeInto(page, 1086, '1.25');
      await typeInto(page, 1029, '25');
      await control(page, 1066).fill('#336699');
      await settled(page);
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => document.querySelector('[data-status]').dataset.kind === 'saved');
      assert.match(await page.locator('[data-status]').textContent(), /saved/);

      run(['scene', 'set', reference, 'gamma=1@0,1.25@15,2@30', 'brightness=25', 'src_color=0.2,0.4,0.6']);
      const shown = run(['scene', 'show', scene]);
      assert.equal(shown.replaceAll(scene, 'SCENE'), run(['scene', 'show', reference]).replaceAll(reference, 'SCENE'));
      assert.match(shown, /gamma/);

      await page.locator('[data-action="quit"]').click();
      const end = await editor.exited;
      assert.equal(end.code, 0);
      assert.deepEqual(fs.readdirSync(folder).sort(), ['graded.txs', 'reference.txs']);
    } finally {
      await page.close();
      await stopEditor(editor);
    }
  });

  it('two editors open in one browser keep their own tokens', async () => {
    const a = await startEditor([], tempFolder());
    const b = await startEditor([], tempFolder());
    const context = await browser.newContext();
    try {
      const pageA = await context.newPage();
      await pageA.goto(a.url);
      await settled(pageA);
      const pageB = await context.newPage();
      await pageB.goto(b.url);
      await settled(pageB);
      await typeInto(pageA, 1029, '3');
      await typeInto(pageB, 1029, '4');
      assert.equal(await control(pageA, 1029).inputValue(), '3.000');
      assert.equal(await control(pageB, 1029).inputValue(), '4.000');
    } finally {
      await context.close();
      assert.equal((await stopEditor(a)).code, 0);
      assert.equal((await stopEditor(b)).code, 0);
    }
  });

  it('the browser keeps no credential of the editor that it would send to another server on the host', async () => {
    const editor = await startEditor([], tempFolder());
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(editor.url);
      await settled(page);
      await typeInto(page, 1029, '3');
      assert.equal(await control(page, 1029).inputValue(), '3.000');
      assert.equal(await page.locator('[data-preview="image"]').evaluate((img) => img.naturalWidth) > 0, true);
      assert.deepEqual(await context.cookies(), []);
    } finally {
      await context.close();
      assert.equal((await stopEditor(editor)).code, 0);
    }
  });

  it('refuses a request without the token, with a foreign Host, or a POST from a foreign Origin', async () => {
    const editor = await startEditor([], tempFolder());
    try {
      const raw = (options, body) => new Promise((resolve, reject) => {
        const req = http.request({ host: '127.0.0.1', port: editor.port, ...options }, (res) => {
          let text = '';
          res.on('data', (d) => { text += d; });
          res.on('end', () => resolve({ status: res.statusCode, text }));
        });
        req.on('error', reject);
        req.end(body);
      });
      const token = { 'X-Tintrix-Token': editor.token };
      const cases = [
        [{ path: '/' }, 403],
        [{ path: '/api/state' }, 403],
        [{ path: '/api/state', headers: { Cookie: 'tintrix_token=0123' } }, 403],
        [{ path: `/?token=${editor.token.slice(0, -1)}${editor.token.endsWith('0') ? '1' : '0'}` }, 403],
        [{ path: '/api/state', headers: { ...token, Host: 'evil.example:80' } }, 403],
        [{ path: '/api/state', headers: { ...token, Host: `127.0.0.1:${editor.port + 1}` } }, 403],
        [{ path: '/api/quit', method: 'POST', headers: { ...token, Origin: 'http://evil.example' } }, 403],
        [{ path: '/api/state', headers: token }, 200],
        [{ path: '/api/state', headers: { ...token, Host: `localhost:${editor.port}` } }, 200],
      ];
      for (const [options, status] of cases) {
        const r = await raw(options);
        assert.equal(r.status, status, JSON.stringify(options));
        if (status === 403) assert.equal(r.text.trim().split('\n').length, 1);
      }
      // A browser that was never given the token is refused too.
      const page = await browser.newPage();
      const res = await page.goto(`http://localhost:${editor.port}/api/state`);
      assert.equal(res.status(), 403);
      await page.close();

      const big = await api(editor, '/api/action', { method: 'POST', body: 'x'.repeat(2 << 20) });
      assert.equal(big.status, 413);
      for (const body of ['{', '[]', '{"page":0,"control":1029,"action":"type","value":"1","extra":1}']) {
        const r = await api(editor, '/api/action', { method: 'POST', body });
        assert.equal(r.status, 400, body);
        assert.equal((await r.text()).trim().split('\n').length, 1);
      }
      const state = await (await api(editor, '/api/state')).json();
      assert.equal(state.pages[0].controls.find((c) => c.id === 1029).text, '0.000', 'nothing changed');
    } finally {
      const end = await stopEditor(editor);
      assert.equal(end.code, 0);
    }
  });
});
