// Opens a moves.html in headless Chromium (Debian's, found on PATH or in
// K418_CHROMIUM) and checks it as a user would: it loads without console
// errors, the table has as many rows as the report, a row click zooms the
// view to that end, the toggle shows and hides the before layer, and the view
// pans and zooms. Saves screenshots of the whole sheet and of one zoomed
// corner. With --measure it reports the load and frame times instead.
//
//   node check_page.mjs --page moves.html --rows N --shots DIR
//   node check_page.mjs --page moves.html --measure
import fs from 'node:fs';
import path from 'node:path';
import { Args, launch, check, checkNoProblems, finish } from './browser.mjs';

const args = new Args();
const pagePath = path.resolve(args.value('--page', 'moves.html'));
const expectedRows = args.value('--rows', null);
const shots = args.value('--shots', null);
const measure = args.has('--measure');
// --opens: only that the page opens without errors and framed on its drawing.
const opensOnly = args.has('--opens');
const timeout = Number(args.value('--timeout', '180')) * 1000;

const { browser, page, problems } = await launch({ timeoutMs: timeout });
try {
  const started = Date.now();
  await page.goto('file://' + pagePath, { waitUntil: 'load', timeout });
  await page.waitForFunction(() => window.k418 && window.k418.ready, { timeout, polling: 50 });
  const wallMs = Date.now() - started;
  const load = await page.evaluate(() => ({
    firstFrameMs: window.k418.firstFrameMs, scriptMs: window.k418.scriptMs,
    lines: window.k418.lines, rows: window.k418.rows, stats: window.k418.stats(),
  }));

  if (measure) {
    // Frames while panning by keys at the whole sheet and zoomed in twice.
    const frames = {};
    for (const [label, zoomKeys] of [['whole sheet', 0], ['zoomed x2.25', 2], ['zoomed x11', 6]]) {
      await page.focus('#sheet');
      await page.keyboard.press('0');
      for (let k = 0; k < zoomKeys; k++) await page.keyboard.press('+');
      const ms = [];
      for (let k = 0; k < 8; k++) {
        const before = (await page.evaluate(() => window.k418.stats())).frames;
        await page.keyboard.press(k % 2 ? 'ArrowLeft' : 'ArrowRight');
        await page.waitForFunction((n) => window.k418.stats().frames > n, { timeout }, before);
        const s = await page.evaluate(() => window.k418.stats());
        ms.push(s.ms);
        frames[label] = { mode: s.mode, drawn: s.beforeItems + s.afterItems, marks: s.marks };
      }
      ms.sort((a, b) => a - b);
      frames[label].medianFrameMs = +ms[ms.length >> 1].toFixed(1);
      frames[label].maxFrameMs = +ms[ms.length - 1].toFixed(1);
    }
    console.log(JSON.stringify({ page: path.basename(pagePath), bytes: fs.statSync(pagePath).size,
      lines: load.lines, rows: load.rows, loadToFirstFrameMs: Math.round(load.firstFrameMs),
      scriptMs: Math.round(load.scriptMs), wallMs, frames }, null, 1));
    checkNoProblems(problems, 'no console errors');
  } else {
    checkNoProblems(problems, 'no console errors');
    const header = await page.evaluate(() => ({
      chips: [...document.querySelectorAll('#counts .chip')].map((c) => c.textContent),
      shown: document.getElementById('shown').textContent,
      domRows: document.querySelectorAll('#rows tbody tr').length,
      warning: document.getElementById('warning').textContent,
    }));
    const headerSum = header.chips.reduce((s, t) => s + Number(t.split(': ').pop()), 0);
    if (expectedRows !== null) {
      check(load.rows === Number(expectedRows), `the table has ${load.rows} rows, the report ${expectedRows}`);
      check(headerSum === Number(expectedRows), `the header's counts add up to ${headerSum}`);
    }
    check(header.shown === `all ${load.rows} rows`, `the table says "${header.shown}"`);
    check(load.rows === 0 || header.domRows > 0, `the table shows ${header.domRows} rows of its ${load.rows}`);
    console.log('header: ' + header.chips.join(' | ') + (header.warning ? ' | warning: ' + header.warning : ''));
    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, 'sheet.png') });
    }
    // Framed: what is drawn at the whole sheet reaches across the sheet in one
    // direction and is centred in the other (the fit leaves 2 % each side).
    const ink = await page.evaluate(() => {
      const c = document.getElementById('canvas'), g = c.getContext('2d');
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let x1 = c.width, y1 = c.height, x2 = -1, y2 = -1;
      for (let y = 0; y < c.height; y++) {
        for (let x = 0; x < c.width; x++) {
          const o = (y * c.width + x) * 4;
          if (d[o] > 250 && d[o + 1] > 250 && d[o + 2] > 250) continue;
          if (x < x1) x1 = x; if (x > x2) x2 = x; if (y < y1) y1 = y; if (y > y2) y2 = y;
        }
      }
      return { w: c.width, h: c.height, x1, y1, x2, y2 };
    });
    const fx = (ink.x2 - ink.x1 + 1) / ink.w, fy = (ink.y2 - ink.y1 + 1) / ink.h;
    const centred = Math.abs((ink.x1 + ink.x2) / 2 - ink.w / 2) <= 0.05 * ink.w &&
      Math.abs((ink.y1 + ink.y2) / 2 - ink.h / 2) <= 0.05 * ink.h;
    check(Math.max(fx, fy) >= 0.9 && centred,
      `the page opens framed: the drawing covers ${(100 * fx).toFixed(0)} % of the sheet's width, ` +
      `${(100 * fy).toFixed(0)} % of its height, ink from (${ink.x1}, ${ink.y1}) to (${ink.x2}, ${ink.y2}) of ${ink.w} x ${ink.h}`);
  }
  if (!measure && !opensOnly) {

    // The toggle: before only, after only, both.
    const layerItems = async (button) => {
      const n = (await page.evaluate(() => window.k418.stats())).frames;
      await page.click(button);
      await page.waitForFunction((f) => window.k418.stats().frames > f, { timeout }, n);
      return page.evaluate(() => ({ layers: document.body.dataset.layers, ...window.k418.stats() }));
    };
    const after = await layerItems('#show-after');
    check(after.layers === 'after' && after.beforeItems === 0 && after.afterItems > 0,
      `"after" hides the before layer (${after.beforeItems} before, ${after.afterItems} after items drawn)`);
    const before = await layerItems('#show-before');
    check(before.layers === 'before' && before.beforeItems > 0 && before.afterItems === 0,
      `"before" shows it alone (${before.beforeItems} before, ${before.afterItems} after items drawn)`);
    const both = await layerItems('#show-both');
    check(both.layers === 'both' && both.beforeItems > 0 && both.afterItems > 0,
      `"both overlaid" shows both (${both.beforeItems} before, ${both.afterItems} after items drawn)`);
    // And on the screen: the sheet's pixels differ with the before layer shown.
    if (load.rows > 0) {
      const sheetShot = async (button) => {
        await layerItems(button);
        return (await page.$('#canvas')).screenshot();
      };
      const withBefore = await sheetShot('#show-both'), without = await sheetShot('#show-after');
      check(!withBefore.equals(without), 'the sheet looks different with and without the before layer');
      await layerItems('#show-both');
    }

    // Sorting by distance, largest first, then a click on the first row.
    if (load.rows > 0) {
      const distHead = (await page.$$('#head th'))[4];
      await distHead.click();
      await distHead.click();
      const dists = await page.evaluate(() => [...document.querySelectorAll('#rows tbody tr')].slice(0, 3)
        .map((tr) => Number(tr.children[4].textContent)));
      check(dists.length < 2 || dists[0] >= dists[1], `sorted by distance, largest first: ${dists.join(', ')}`);
      const view0 = await page.evaluate(() => document.getElementById('canvas').dataset.view);
      const row = await page.evaluate(() => {
        const tr = document.querySelector('#rows tbody tr');
        return { row: Number(tr.dataset.row), text: [...tr.children].map((td) => td.textContent) };
      });
      await page.click('#rows tbody tr');
      await page.waitForFunction((v) => document.getElementById('canvas').dataset.view !== v, { timeout }, view0);
      const view1 = await page.evaluate(() => window.k418.view());
      const [nx, ny] = row.text[3].split(', ').map(Number);
      const [ox, oy] = row.text[2].split(', ').map(Number);
      const cx = (nx + ox) / 2, cy = (ny + oy) / 2;
      const tol = 1 / view1.scale * 2;  // two pixels
      check(Math.abs(view1.cx - cx) <= Math.max(tol, Math.abs(cx) * 1e-9) &&
            Math.abs(view1.cy - cy) <= Math.max(tol, Math.abs(cy) * 1e-9),
        `a row click zooms to its end: view ${view0} -> ${view1.cx} ${view1.cy} ${view1.scale} (row ${row.text.join(' ')})`);
      if (shots) {
        await new Promise((r) => setTimeout(r, 1700));  // after the flash
        await page.screenshot({ path: path.join(shots, 'corner.png') });
      }
      // A click on the row's mark (where the end went) selects a row at that place.
      const sheetBox = await (await page.$('#sheet')).boundingBox();
      const dpr = await page.evaluate(() => window.devicePixelRatio || 1);
      await page.evaluate(() => { for (const tr of document.querySelectorAll('#rows tr.sel')) tr.classList.remove('sel'); });
      await page.mouse.click(sheetBox.x + sheetBox.width / 2 + (nx - view1.cx) * view1.scale / dpr,
        sheetBox.y + sheetBox.height / 2 - (ny - view1.cy) * view1.scale / dpr);
      const picked = await page.evaluate(() => document.querySelector('#rows tr.sel')?.dataset.row ?? null);
      check(picked !== null, `a click on the mark selects its row (${picked})`);
      // N goes on to the next row of the table.
      const before = await page.evaluate(() => document.getElementById('canvas').dataset.view);
      await page.focus('#sheet');
      await page.keyboard.press('n');
      await page.waitForFunction((v) => document.getElementById('canvas').dataset.view !== v, { timeout: 5000 }, before)
        .catch(() => {});
      const next = await page.evaluate(() => document.querySelector('#rows tr.sel')?.dataset.row ?? null);
      check(next !== null && next !== picked, `N selects the next row (${picked} -> ${next})`);
      // Filter: one class off, then on.
      const first = await page.$('#classes input');
      if (first) {
        const cls = await page.evaluate((e) => Number(e.dataset.cls), first);
        const count = await page.evaluate((k) => JSON.parse(document.getElementById('k418-meta').textContent).counts[k], cls);
        await first.click();
        const shown = await page.evaluate(() => window.k418.shownRows());
        check(shown === load.rows - count, `the class filter leaves ${shown} of ${load.rows} rows`);
        await first.click();
      }
    }
    // Pan by drag, by keys, zoom by wheel.
    const box = await (await page.$('#sheet')).boundingBox();
    const v0 = await page.evaluate(() => window.k418.view());
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 100, box.y + box.height / 2 + 40, { steps: 4 });
    await page.mouse.up();
    await page.mouse.wheel({ deltaY: -300 });
    await page.keyboard.press('ArrowUp');
    await new Promise((r) => setTimeout(r, 100));
    const v1 = await page.evaluate(() => window.k418.view());
    check(v1.cx !== v0.cx && v1.cy !== v0.cy && v1.scale > v0.scale, 'drag, wheel and keys move and zoom the view');
    checkNoProblems(problems, 'still no console errors');
    console.log(`load to first frame: ${Math.round(load.firstFrameMs)} ms (${load.lines} lines, ${load.rows} rows)`);
  }
} finally {
  await browser.close();
}
finish();
