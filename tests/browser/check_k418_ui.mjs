// k418.html as a person uses it, in headless Chromium: a drawing chosen (by
// the keyboard: Tab to the drop zone, Enter, the file chooser), its length
// typed, run (Tab, Enter); the viewer opens on the result; one class of
// moves rejected in the viewer (its class filter, "reject the rows shown")
// and one more move by the keyboard (N, X); the result and moves.csv
// downloaded. The downloaded drawing must be what k418-corner --apply makes
// of the downloaded moves.csv; a damaged file must show k418-corner's own
// message. With --measure: the time from choosing the file to the drawn
// result instead.
//
//   node check_k418_ui.mjs --page k418.html --corner build/bin/k418-corner --work DIR
//        --drawing FILE --length L [--rule R] --damaged FILE [--cancel BIGFILE] [--shots DIR]
//   node check_k418_ui.mjs --page k418.html --measure FILE:LENGTH...
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Args, launch, check, checkNoProblems, finish } from './browser.mjs';

const args = new Args();
const pagePath = path.resolve(args.value('--page', 'k418.html'));
const corner = path.resolve(args.value('--corner', 'build/bin/k418-corner'));
const work = path.resolve(args.value('--work', '/tmp/k418-ui'));
const drawing = args.value('--drawing', null), length = args.value('--length', '1');
const damaged = args.value('--damaged', null);
const rule = args.value('--rule', ''), cancelled = args.value('--cancel', null);
const shots = args.value('--shots', null);
const measure = args.has('--measure') ? args.rest.filter((a) => a !== '--measure') : null;

const { browser, page, problems } = await launch({ timeoutMs: 180000 });
const viewer = () => page.frames().find((f) => f !== page.mainFrame());
async function runFile(file, len) {
  await page.goto('file://' + pagePath, { waitUntil: 'load' });
  const t0 = Date.now();
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => !document.getElementById('run').disabled);
  await page.$eval('#length', (e, v) => { e.value = v; }, String(len));
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('cancel').classList.contains('hidden') &&
    document.getElementById('status').textContent.length > 0, { polling: 20 });
  return t0;
}
async function viewerReady() {
  await page.waitForFunction(() => window.k418Page.timing.viewerLoadedMs !== undefined, { polling: 20 });
  const f = viewer();
  await f.waitForFunction(() => window.k418 && window.k418.ready, { polling: 20 });
  return f;
}
try {
  fs.mkdirSync(work, { recursive: true });
  if (measure) {
    for (const c of measure) {
      const [file, len] = c.split(':');
      const t0 = await runFile(path.resolve(file), len);
      await viewerReady();
      const ms = Date.now() - t0;
      const t = await page.evaluate(() => window.k418Page.timing);
      const said = await page.$eval('#status', (e) => e.textContent.split('\n')[0]);
      console.log(JSON.stringify({ drawing: path.basename(file), bytes: fs.statSync(file).size,
        chosenToDrawnMs: ms, engineMs: Math.round(t.engineMs), viewerMs: Math.round(t.viewerLoadedMs), summary: said }));
    }
  } else {
    // The keyboard: the drop zone takes the focus by Tab and opens the chooser by Enter.
    await page.goto('file://' + pagePath, { waitUntil: 'load' });
    await page.keyboard.press('Tab');
    check(await page.evaluate(() => document.activeElement.id === 'drop'), 'Tab reaches the drop zone first');
    const choosing = page.waitForFileChooser({ timeout: 20000 });
    await new Promise((r) => setTimeout(r, 300));  // the chooser's interception set up
    await page.keyboard.press('Enter');
    const chooser = await choosing;
    await chooser.accept([path.resolve(drawing)]);
    await page.waitForFunction(() => !document.getElementById('run').disabled);
    await page.$eval('#length', (e, v) => { e.value = v; }, length);
    if (rule) await page.select('#rule', rule);
    await page.focus('#run');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('cancel').classList.contains('hidden') &&
      /lines changed/.test(document.getElementById('status').textContent), { polling: 20 });
    const f = await viewerReady();
    const said = await page.$eval('#status', (e) => e.textContent);
    check(/lines changed/.test(said), 'the run says its summary: ' + said.split('\n')[0]);
    // Reject one class (the rarest, when there are two): its filter alone
    // on, then "reject the rows shown"; then the moves of the largest
    // distance by the distance range.
    const classes = await f.$$eval('#classes input', (cbs) => cbs.map((c) => ({
      k: +c.dataset.cls, text: c.parentElement.textContent })));
    const meta = await f.evaluate(() => JSON.parse(document.getElementById('k418-meta').textContent));
    const withMoves = classes.filter((c) => meta.counts[c.k] > 0 && meta.classes[c.k].moved);
    let r1 = await f.evaluate(() => window.k418.review());
    if (withMoves.length >= 2) {
      const target = withMoves.sort((a, b) => meta.counts[a.k] - meta.counts[b.k])[0];
      for (const c of classes) {
        const on = await f.$eval(`#classes input[data-cls="${c.k}"]`, (e) => e.checked);
        if (on !== (c.k === target.k)) await f.click(`#classes input[data-cls="${c.k}"]`);
      }
      await f.click('#reject-shown');
      r1 = await f.evaluate(() => window.k418.review());
      check(r1.on && r1.moved - r1.accepted === meta.counts[target.k],
        `rejecting the class ${target.text.trim()} leaves ${r1.accepted} of ${r1.moved} moves accepted`);
      for (const c of classes) {
        if (!(await f.$eval(`#classes input[data-cls="${c.k}"]`, (e) => e.checked))) await f.click(`#classes input[data-cls="${c.k}"]`);
      }
    }
    const far = await f.evaluate(() => {
      let most = -1, n = 0;
      for (const tr of document.querySelectorAll('#rows tbody tr')) most = Math.max(most, Number(tr.children[5].textContent));
      return most;
    });
    await f.click('#head th:nth-child(6)');
    await f.click('#head th:nth-child(6)');  // largest first
    const top = await f.$eval('#rows tbody tr', (tr) => Number(tr.children[5].textContent));
    await f.type('#dmin', String(top * 0.999999));
    const inRange = await f.evaluate(() => window.k418.shownRows());
    await f.click('#reject-shown');
    await f.$eval('#dmin', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
    const r1b = await f.evaluate(() => window.k418.review());
    check(inRange > 0 && r1b.accepted <= r1.accepted && r1b.accepted >= r1.accepted - inRange,
      `"reject the rows shown" with distances from ${top} rejects the ${inRange} rows of that range ` +
      `(${r1b.accepted} accepted; the largest distance on the first screen ${far})`);
    r1 = r1b;
    // The keyboard in the viewer: N to the next accepted row, X rejects it.
    await f.focus('#sheet');
    let r2 = r1;
    for (let k = 0; k < 50 && r2.accepted === r1.accepted; k++) {
      await page.keyboard.press('n');
      await page.keyboard.press('x');
      r2 = await f.evaluate(() => window.k418.review());
      if (r2.accepted > r1.accepted) { await page.keyboard.press('x'); r2 = await f.evaluate(() => window.k418.review()); }
    }
    check(r2.accepted === r1.accepted - 1, `N and X reject one more move (${r2.accepted} accepted)`);
    await page.waitForFunction((n) => {
      const a = window.k418Page.accepted();
      return a && a.reduce((s, v) => s + v, 0) === n;
    }, { polling: 20 }, r2.accepted);
    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, 'k418-reviewed.png') });
    }
    // The downloads.
    const dl = path.join(work, 'downloads');
    fs.rmSync(dl, { recursive: true, force: true });
    fs.mkdirSync(dl, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dl });
    const name = path.basename(drawing), dot = name.lastIndexOf('.');
    const outName = name.slice(0, dot) + '-cornered' + name.slice(dot);
    const arrived = async (f2) => {
      for (let k = 0; k < 600 && !fs.existsSync(path.join(dl, f2)); k++) await new Promise((r) => setTimeout(r, 100));
      await new Promise((r) => setTimeout(r, 300));
    };
    await page.click('#download-csv');
    await arrived('moves.csv');
    await page.click('#download');
    await arrived(outName);
    const csv = fs.readFileSync(path.join(dl, 'moves.csv'), 'utf8');
    const rejected = csv.split('\n').filter((l) => /,0,input:/.test(l)).length;
    check(rejected === r2.moved - r2.accepted, `the downloaded moves.csv has ${rejected} rows not accepted`);
    fs.symlinkSync(path.resolve(drawing), path.join(dl, name));
    const nat = spawnSync(corner, ['--length', length, ...(rule ? ['--rule', rule] : []), name, '-o', 'native.dxf',
      '--apply', 'moves.csv'], { cwd: dl });
    const same = nat.status === 0 && fs.readFileSync(path.join(dl, 'native.dxf')).equals(fs.readFileSync(path.join(dl, outName)));
    check(same, 'the downloaded drawing is what k418-corner --apply makes of the downloaded moves.csv' +
      (same ? '' : ': ' + nat.stderr));
    // A damaged file: k418-corner's own message.
    await runFile(path.resolve(damaged), 1);
    const shown = await page.$eval('#status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
    const dd = path.join(work, 'damaged');
    fs.mkdirSync(dd, { recursive: true });
    if (!fs.existsSync(path.join(dd, path.basename(damaged)))) fs.symlinkSync(path.resolve(damaged), path.join(dd, path.basename(damaged)));
    const natErr = spawnSync(corner, ['--length', '1', path.basename(damaged), '-o', 'x.dxf'], { cwd: dd, encoding: 'utf8' });
    check(shown.error && shown.text === natErr.stderr.trim(), `a damaged file shows k418-corner's message: ${shown.text}`);
    if (shots) await page.screenshot({ path: path.join(shots, 'k418-damaged.png') });
    // Cancel: a long run stopped at once, then the same run again to its end.
    if (cancelled) {
      await page.goto('file://' + pagePath, { waitUntil: 'load' });
      await (await page.$('#file')).uploadFile(path.resolve(cancelled));
      await page.waitForFunction(() => !document.getElementById('run').disabled);
      await page.click('#run');
      await page.waitForFunction(() => !document.getElementById('cancel').classList.contains('hidden'), { polling: 10 });
      await page.click('#cancel');
      await page.waitForFunction(() => document.getElementById('cancel').classList.contains('hidden'), { polling: 10 });
      const after = await page.$eval('#status', (e) => e.textContent);
      await page.click('#run');
      await page.waitForFunction(() => /lines changed/.test(document.getElementById('status').textContent), { polling: 20 });
      check(after === 'cancelled', `cancel stops the run ("${after}"), and the next run goes to its end`);
    }
  }
  checkNoProblems(problems, 'no console errors and no network request');
} finally {
  await browser.close();
}
finish();
