// What the browser tests share: their command line, their checks, and
// headless Chromium: Debian's (on PATH, or the one K418_CHROMIUM names)
// driven by puppeteer-core, a fresh profile each time, and a list of the
// console errors, failed and network requests seen.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// The command line: `value(name, fallback)` takes `name VALUE` out of it
// (fallback when it is not there), `has(name)` tells whether a flag is given,
// and `rest` is what no value() took.
export class Args {
  constructor(argv = process.argv.slice(2)) { this.rest = [...argv]; }
  value(name, fallback) {
    const i = this.rest.indexOf(name);
    if (i < 0 || i + 1 >= this.rest.length) return fallback;
    const v = this.rest[i + 1];
    this.rest.splice(i, 2);
    return v;
  }
  has(name) { return this.rest.includes(name); }
}

export function findChromium() {
  if (process.env.K418_CHROMIUM) return process.env.K418_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH; set K418_CHROMIUM to the browser');
}

let failed = 0;
export function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failed++;
}
// No console error, failed or network request was seen (the first five
// named when there were).
export function checkNoProblems(problems, what) {
  check(problems.length === 0, what + (problems.length ? ': ' + problems.slice(0, 5).join('; ') : ''));
}
// Says whether every check passed and ends the process with that verdict.
export function finish() {
  console.log(failed ? `${failed} checks failed` : 'all checks passed');
  process.exit(failed ? 1 : 0);
}

export async function launch({ timeoutMs = 600000, width = 1400, height = 1000 } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'k418-chromium-'));
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, `--window-size=${width},${height}`];
  // The sandbox cannot start as root; only then it is turned off.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, args: flags, ignoreDefaultArgs: ['--headless=new'],
    userDataDir: profile, protocolTimeout: timeoutMs,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); fs.rmSync(profile, { recursive: true, force: true }); };
  const page = await browser.newPage();
  page.setDefaultTimeout(timeoutMs);
  await page.setViewport({ width, height });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith('file:') && !u.startsWith('data:') && !u.startsWith('blob:')) problems.push('network request: ' + u);
  });
  return { browser, page, problems };
}
