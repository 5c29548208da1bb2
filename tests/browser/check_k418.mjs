// Opens k418.html in headless Chromium (Debian's, on PATH or K418_CHROMIUM)
// from file:// and checks that the page's engine gives k418-corner's answer:
// for each case the drawing is handed to the page as a user's chosen file,
// run through k418.corner, and the output, moves.csv, the page moves.html,
// the summary and the messages are compared byte for byte with what the
// native k418-corner writes and prints for the same file and options (run in
// a folder of its own, under the same file names). Then a reviewed moves.csv
// with one class rejected is applied by the page (k418.apply) and by
// k418-corner --apply, and the two outputs compared. Prints the time of each.
//
//   node check_k418.mjs --page k418.html --corner build/bin/k418-corner --work DIR \
//        [--shots DIR] CASE...        CASE = FILE:LENGTH[:RULE]
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Args, launch, check, checkNoProblems, finish } from './browser.mjs';

const args = new Args();
const pagePath = path.resolve(args.value('--page', 'k418.html'));
const corner = path.resolve(args.value('--corner', 'build/bin/k418-corner'));
const work = path.resolve(args.value('--work', fs.mkdtempSync(path.join(os.tmpdir(), 'k418-page-'))));
const shots = args.value('--shots', null);
const cases = args.rest.map((c) => {
  const [file, length, rule] = c.split(':');
  return { file: path.resolve(file), length: Number(length), rule: rule || '' };
});

const sha = (b) => crypto.createHash('sha256').update(b).digest('hex');
const names = (file) => {
  const name = path.basename(file), dot = name.lastIndexOf('.');
  return { name, output: (dot > 0 ? name.slice(0, dot) : name) + '-cornered' + (dot > 0 ? name.slice(dot) : '') };
};

// k418-corner in a folder of its own, on a link to the file under its name.
function native(c, k) {
  const dir = path.join(work, 'native-' + k);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const n = names(c.file);
  fs.symlinkSync(c.file, path.join(dir, n.name));
  const argv = ['--length', String(c.length)];
  if (c.rule) argv.push('--rule', c.rule);
  argv.push('--threads', '1', n.name, '-o', n.output, '--report', 'moves.csv', '--page', 'moves.html');
  const t0 = process.hrtime.bigint();
  const r = spawnSync(corner, argv, { cwd: dir, encoding: 'buffer' });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  const read = (f) => { try { return fs.readFileSync(path.join(dir, f)); } catch { return null; } };
  return { exitCode: r.status, stdout: r.stdout.toString(), stderr: r.stderr.toString(), ms,
    output: read(n.output), report: read('moves.csv'), page: read('moves.html') };
}

const { browser, page, problems } = await launch();
try {
  await page.goto('file://' + pagePath, { waitUntil: 'load' });
  await page.waitForFunction(() => typeof k418 === 'object', { polling: 50 });
  for (let k = 0; k < cases.length; k++) {
    const c = cases[k], n = names(c.file);
    const want = native(c, k);
    const input = await page.$('#file');
    await input.uploadFile(c.file);
    const got = await page.evaluate(async (name, length, rule) => {
      const hex = async (b) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', b))]
        .map((x) => x.toString(16).padStart(2, '0')).join('');
      const enc = (s) => new TextEncoder().encode(s);
      const bytes = new Uint8Array(await document.getElementById('file').files[0].arrayBuffer());
      const t0 = performance.now();
      try {
        const r = await k418.corner(bytes, { name, length, rule: rule || undefined });
        return { exitCode: 0, ms: performance.now() - t0, engineMs: r.engineMs, summary: r.summary,
          messages: r.messages, output: r.output ? await hex(r.output) : null, outputBytes: r.output ? r.output.length : 0,
          report: await hex(enc(r.report)), page: await hex(enc(r.page)) };
      } catch (e) {
        return { exitCode: e.exitCode, message: e.message, messages: e.messages, ms: performance.now() - t0 };
      }
    }, n.name, c.length, c.rule);
    const label = `${n.name} at length ${c.length}${c.rule ? ', rule ' + c.rule : ''}`;
    if (want.exitCode !== 0) {
      check(got.exitCode === want.exitCode && got.messages === want.stderr,
        `${label}: refused as k418-corner refuses it (exit ${got.exitCode}: ${JSON.stringify(got.message)})`);
      continue;
    }
    const same = got.exitCode === 0 && got.output === sha(want.output) && got.report === sha(want.report) &&
      got.page === sha(want.page) && got.summary + '\n' === want.stdout && got.messages === want.stderr;
    check(same, `${label}: the page's output (${got.outputBytes} bytes), moves.csv, moves.html, summary and ` +
      `messages are k418-corner's; page ${Math.round(got.ms)} ms (engine ${Math.round(got.engineMs)} ms), ` +
      `native ${Math.round(want.ms)} ms`);
    if (!same) {
      console.log('  native: ' + JSON.stringify({ stdout: want.stdout, stderr: want.stderr, output: want.output && sha(want.output) }));
      console.log('  page:   ' + JSON.stringify(got));
    }
    // Reviewed: a class rejected (the most frequent one, rounding first),
    // applied by the page (k418.apply) and by k418-corner --apply.
    const applied = await page.evaluate(async (name, length, rule) => {
      const hex = async (b) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', b))]
        .map((x) => x.toString(16).padStart(2, '0')).join('');
      const bytes = new Uint8Array(await document.getElementById('file').files[0].arrayBuffer());
      const options = { name, length, rule: rule || undefined };
      const r = await k418.corner(bytes, options);
      const lines = r.review.split('\n'), classes = {};
      for (const l of lines.slice(1)) if (l) { const c = l.split(',')[12]; classes[c] = (classes[c] || 0) + 1; }
      const reject = classes.rounding ? 'rounding' : Object.keys(classes).sort((a, b) => classes[b] - classes[a])[0];
      const reviewed = lines.map((l, i) => {
        if (i === 0 || !l) return l;
        const f = l.split(',');
        if (f[12] === reject && f[13] === '1') f[13] = '0';
        return f.join(',');
      }).join('\n');
      const a = await k418.apply(bytes, reviewed, options);
      return { reject, rejected: classes[reject] || 0, reviewed, output: await hex(a.output), summary: a.summary };
    }, n.name, c.length, c.rule);
    const dir = path.join(work, 'native-' + k);
    fs.writeFileSync(path.join(dir, 'reviewed.csv'), applied.reviewed);
    const argv = ['--length', String(c.length)];
    if (c.rule) argv.push('--rule', c.rule);
    argv.push('--threads', '1', n.name, '-o', 'applied-' + n.output, '--apply', 'reviewed.csv');
    const nat = spawnSync(corner, argv, { cwd: dir, encoding: 'buffer' });
    const natOut = nat.status === 0 ? sha(fs.readFileSync(path.join(dir, 'applied-' + n.output))) : 'exit ' + nat.status;
    check(natOut === applied.output,
      `${label}: with the ${applied.rejected} rows of class "${applied.reject}" rejected, k418.apply writes ` +
      `what k418-corner --apply does (${applied.summary.split('\n')[0].replace(/^.*?: /, '')})` +
      (natOut === applied.output ? '' : ': ' + nat.stderr.toString()));
  }
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, 'k418.png') });
  }
  checkNoProblems(problems, 'no console errors and no network request');
} finally {
  await browser.close();
}
finish();
