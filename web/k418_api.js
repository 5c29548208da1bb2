// k418's JavaScript API in the page: the engine (k418-corner's run compiled
// to WebAssembly, in the script element "k418-engine") runs in a Web Worker
// made from that text, so the page stays responsive and a run can be
// cancelled.
//
//   k418.corner(bytes, options) -> Promise of {output, report, review, summary, page, messages, exitCode}
//     bytes    a Uint8Array (or ArrayBuffer) of an ASCII DXF or an exchange file
//     options  {length (required), name ('drawing.dxf'), rule ('local' | 'literal'; default: the
//              format's), direction ('both' | 'extend' | 'trim'), layers: [names], partnerLayers:
//              [names], polylines (false), onProgress(stage, done, total)}
//     output   the drawing with the moves made, the bytes k418-corner writes
//     report   moves.csv as text; review: the same with the columns `accepted` (1 for every
//              moved end) and `run` (k418-corner --review); summary: what k418-corner prints (the
//              summary line and the counts under it); page: the page moves.html of the run;
//              messages: its warnings
//   k418.apply(bytes, reviewedCsv, options) -> the same, with only the rows of the reviewed
//     moves.csv (a `review` with `accepted` set) whose `accepted` is 1 applied (k418-corner --apply)
//   k418.cancel() stops the run under way (its promise is rejected with {cancelled: true})
//
// A refused file or option rejects the promise with an Error whose message is
// k418-corner's own ("plan.dxf: line 12: ..."), and with its exitCode.
'use strict';
const k418 = (() => {
  // The worker's side: the engine loaded once, one run per message.
  function workerMain() {
    let current = null;
    const engine = K418Engine({
      print: () => {}, printErr: () => {},
      onStage: (stage, done, total) => postMessage({ type: 'progress', id: current, stage, done, total }),
    });
    self.onmessage = async (e) => {
      const M = await engine;
      const { id, files, args, outputs } = e.data;
      current = id;
      const dir = '/run' + id;
      M.FS.mkdir(dir);
      M.FS.chdir(dir);
      for (const [name, bytes] of Object.entries(files)) M.FS.writeFile(name, bytes);
      const t0 = performance.now();
      const exitCode = M.ccall('k418_run', 'number', ['string'], [args.join('\n')]);
      const ms = performance.now() - t0;
      const stdout = M.UTF8ToString(M._k418_out()), stderr = M.UTF8ToString(M._k418_err());
      const got = {};
      for (const name of [...outputs, ...Object.keys(files)]) {
        try {
          if (outputs.includes(name)) got[name] = M.FS.readFile(name);
          M.FS.unlink(name);
        } catch (err) { /* not written */ }
      }
      M.FS.chdir('/');
      M.FS.rmdir(dir);
      postMessage({ type: 'done', id, exitCode, stdout, stderr, files: got, ms },
        Object.values(got).map((b) => b.buffer));
    };
  }

  let worker = null, nextId = 1;
  const pending = new Map();
  function startWorker() {
    const engineText = document.getElementById('k418-engine').textContent;
    const url = URL.createObjectURL(new Blob([engineText, '\n(', workerMain.toString(), ')();\n'],
      { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (e) => {
      const m = e.data, p = pending.get(m.id);
      if (!p) return;
      if (m.type === 'progress') { if (p.onProgress) p.onProgress(m.stage, m.done, m.total); return; }
      pending.delete(m.id);
      p.resolve(m);
    };
    worker.onerror = (e) => {
      for (const p of pending.values()) p.reject(new Error('the engine stopped: ' + (e.message || 'unknown error')));
      pending.clear();
      worker = null;
    };
  }
  function run(files, args, outputs, onProgress) {
    if (!worker) startWorker();
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, onProgress });
      worker.postMessage({ id, files, args, outputs });
    });
  }

  function bytesOf(b) { return b instanceof Uint8Array ? b : new Uint8Array(b); }
  // The file names inside the engine: the dropped file's own name, so that
  // messages and the summary read as k418-corner's in that file's folder.
  function names(options) {
    const name = String(options.name || 'drawing.dxf').replace(/[\\/\n]/g, '_');
    const dot = name.lastIndexOf('.');
    const output = (dot > 0 ? name.slice(0, dot) : name) + '-cornered' + (dot > 0 ? name.slice(dot) : '');
    return { name, output, review: 'review.csv', page: 'moves.html', reviewed: 'reviewed.csv' };
  }
  // k418-corner's arguments for the options.
  function argsOf(options, n) {
    if (!(typeof options.length === 'number' && isFinite(options.length)))
      throw new Error('options.length: a number is required');
    const a = ['--length', String(options.length)];
    if (options.rule) a.push('--rule', String(options.rule));
    if (options.direction === 'extend') a.push('--extend-only');
    else if (options.direction === 'trim') a.push('--trim-only');
    if (options.polylines) a.push('--polylines');
    if (options.layers && options.layers.length) a.push('--layers', options.layers.join(','));
    if (options.partnerLayers && options.partnerLayers.length) a.push('--partner-layers', options.partnerLayers.join(','));
    // moves.csv is the review file without its last two columns (made here:
    // the engine writes one CSV, not two).
    a.push('--threads', '1', n.name, '-o', n.output, '--review', n.review, '--page', n.page);
    return a;
  }
  async function corner(bytes, options = {}, reviewed = null) {
    const n = names(options);
    const args = argsOf(options, n);
    const files = { [n.name]: bytesOf(bytes) };
    if (reviewed !== null) {
      files[n.reviewed] = new TextEncoder().encode(reviewed);
      args.push('--apply', n.reviewed);
    }
    const r = await run(files, args, [n.output, n.review, n.page], options.onProgress);
    if (r.exitCode !== 0) {
      const e = new Error(r.stderr.trim().replace(/^k418-corner: /, ''));
      e.exitCode = r.exitCode;
      e.messages = r.stderr;
      throw e;
    }
    const text = (b) => (b ? new TextDecoder().decode(b) : '');
    const result = {
      output: r.files[n.output] || null, outputName: n.output, summary: r.stdout.replace(/\n$/, ''),
      messages: r.stderr, exitCode: r.exitCode, engineMs: r.ms,
      pageBytes: r.files[n.page] || null, reviewBytes: r.files[n.review] || null,
    };
    // The texts are decoded when first asked for (a million walls make some
    // hundred megabytes of them).
    const lazy = (name, make) => {
      let value;
      Object.defineProperty(result, name, { enumerable: true, get: () => (value === undefined ? (value = make()) : value) });
    };
    lazy('review', () => text(result.reviewBytes));
    lazy('report', () => withoutReview(result.review));
    lazy('page', () => text(result.pageBytes));
    return result;
  }
  // --report's moves.csv from --review's: each line without `accepted` and `run`.
  function withoutReview(csv) {
    return csv.replace(/,[^,\n]*,[^,\n]*\n/g, '\n');
  }
  function cancel() {
    if (!worker) return;
    worker.terminate();
    worker = null;
    for (const p of pending.values()) p.reject(Object.assign(new Error('cancelled'), { cancelled: true }));
    pending.clear();
  }
  return {
    version: '@VERSION@',
    corner: (bytes, options) => corner(bytes, options),
    apply: (bytes, reviewedCsv, options) => corner(bytes, options, String(reviewedCsv)),
    cancel,
  };
})();
