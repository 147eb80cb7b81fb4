// The page logic of the bridge script that needs no browser: the name rule of
// askOpenProject and the one-time-password exchange of askOTP, with SweetAlert2,
// fetch and the page's notify replaced by recorders.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const SOURCE = fs.readFileSync(path.join(__dirname, '../../page/bridge.js'), 'utf8')
  .replace(/@SERVICE_BASE_URL@/g, 'https://service.test');

// Runs the bridge as one evaluation; returns its page functions and what it did.
function evaluate({ channel = true, fetchReply } = {}) {
  const seen = { sent: [], dialogs: [], notices: [], requests: [], logs: [] };
  const page = {
    Swal: {
      fire(options) {
        const dialog = { options };
        seen.dialogs.push(dialog);
        return { then(callback) { dialog.answer = callback; } };
      }
    },
    notify(type, from, align, msg) { seen.notices.push([type, from, align, msg]); },
    fetch(url, init) {
      seen.requests.push({ url, init });
      return fetchReply();
    },
    document: { getElementById(id) { return seen.elements?.[id] ?? null; } },
    console: {
      log(...args) { seen.logs.push(args.join(' ')); },
      error(...args) { seen.logs.push('error: ' + args.join(' ')); }
    },
    FormData: class { constructor() { this.fields = []; } append(k, v) { this.fields.push([k, v]); } }
  };
  const brisklet = channel ? { send(text) { seen.sent.push(JSON.parse(text)); } } : undefined;
  const names = Object.keys(page);
  const body = SOURCE + '\nreturn { askOpenProject, askOTP, askSave, call_host };';
  const fns = new Function('brisklet', ...names, body)(brisklet, ...names.map((n) => page[n]));
  return { fns, seen };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));
const reply = (value) => () => Promise.resolve({ json: () => Promise.resolve(value) });

test('askOpenProject names the file without its last extension and sends the path unquoted', () => {
  const cases = [
    ['/Users/x/My Work.final.vxp', 'My Work.final', '/Users/x/My Work.final.vxp'],
    ['"/Users/x/My Work.final.vxp"', 'My Work.final', '/Users/x/My Work.final.vxp'],
    ["'/home/a/b.vxp'", 'b', '/home/a/b.vxp'],
    ['C:\\Work\\Term 1.vxp', 'Term 1', 'C:\\Work\\Term 1.vxp'],
    ['/x/y.vxp?v=1', 'y', '/x/y.vxp?v=1'],
    ['/x/name.', 'name', '/x/name.'],
    ['/no/dots/here', '', '/no/dots/here'],
    ['/a/<b>&\'q".vxp', '&lt;b&gt;&amp;&#39;q&quot;', '/a/<b>&\'q".vxp'],
  ];
  for (const [given, shown, sent] of cases) {
    const { fns, seen } = evaluate();
    fns.askOpenProject(given);
    const html = seen.dialogs[0].options.html;
    assert.strictEqual(html, '<div class="mb-3 text-start">Opening this <b>' + shown +
      '</b> will override your current project. Any unsaved progress will be lost.</div>', given);
    seen.dialogs[0].answer({ isConfirmed: true });
    assert.deepStrictEqual(seen.sent, [{ method_name: 'do_open_project', payload: { path: sent } }], given);
  }
});

test('askSave sends the name field as it is, and nothing without the field', () => {
  const { fns, seen } = evaluate();
  seen.elements = { name_SUB_1a2b: { value: '  Ana Lee ' } };
  fns.askSave('SUB_1a2b');
  fns.askSave('SUB_gone');
  seen.dialogs[0].answer({ isConfirmed: true });
  seen.dialogs[1].answer({ isConfirmed: true });
  assert.deepStrictEqual(seen.sent, [{ method_name: 'do_save_name', payload: { sid: 'SUB_1a2b', name: '  Ana Lee ' } }]);
});

test('askOTP: an accepted code stores the key and moves to the menu', async () => {
  const { fns, seen } = evaluate({ fetchReply: reply({ code: 0, message: 'KEY-1' }) });
  fns.askOTP('ana@school.test');
  assert.deepStrictEqual(seen.sent, [{ method_name: 'save_email', payload: { email: 'ana@school.test' } }]);
  const { options } = seen.dialogs[0];
  assert.strictEqual(options.confirmButtonText, 'Verify OTP');
  assert.match(options.html, /<input type="text" id="otpInput" class="form-control" placeholder="One-Time Password">$/);
  seen.dialogs[0].answer({ isConfirmed: true, value: ' 123456' });
  await settle();
  const [request] = seen.requests;
  assert.strictEqual(request.url, 'https://service.test/api/verify-otp');
  assert.strictEqual(request.init.method, 'POST');
  assert.deepStrictEqual(request.init.headers, { Accept: 'application/json' });
  assert.deepStrictEqual(request.init.body.fields, [['email', 'ana@school.test'], ['otp', ' 123456']]);
  assert.deepStrictEqual(seen.notices, [['success', 'top', 'right', 'OTP verified successfully. Logging you in...']]);
  assert.deepStrictEqual(seen.sent.slice(1), [
    { method_name: 'save_api_key', payload: { api_key: 'KEY-1' } },
    { method_name: 'navigate_main', payload: {} },
  ]);
  assert.ok(seen.logs.every((line) => !line.includes('KEY-1')), 'the page console shows no key');
});

test('askOTP: a refused code warns and asks again for the same address', async () => {
  const { fns, seen } = evaluate({ fetchReply: reply({ code: 1, message: 'Wrong code' }) });
  fns.askOTP('ana@school.test');
  seen.dialogs[0].answer({ isConfirmed: true, value: '1' });
  await settle();
  assert.deepStrictEqual(seen.notices, [['danger', 'top', 'right', 'Wrong code']]);
  assert.strictEqual(seen.dialogs.length, 2);
  assert.deepStrictEqual(seen.sent.map((m) => m.method_name), ['save_email', 'save_email']);
});

test('askOTP: a failed request, a reply that is not JSON or a cancel ends quietly', async () => {
  const outcomes = [
    () => Promise.reject(new TypeError('network')),
    () => Promise.resolve({ json: () => Promise.reject(new SyntaxError('not json')) }),
    null,
  ];
  for (const fetchReply of outcomes) {
    const { fns, seen } = evaluate({ fetchReply });
    fns.askOTP('a@b.c');
    seen.dialogs[0].answer({ isConfirmed: fetchReply !== null, value: '1' });
    await settle();
    assert.deepStrictEqual(seen.notices, []);
    assert.strictEqual(seen.dialogs.length, 1);
    assert.deepStrictEqual(seen.sent.map((m) => m.method_name), ['save_email']);
  }
});

test('askOTP: code 0 without a message still moves to the menu, with an empty payload', async () => {
  const { fns, seen } = evaluate({ fetchReply: reply({ code: 0 }) });
  fns.askOTP('a@b.c');
  seen.dialogs[0].answer({ isConfirmed: true, value: '1' });
  await settle();
  assert.deepStrictEqual(seen.sent.slice(1), [
    { method_name: 'save_api_key', payload: {} },
    { method_name: 'navigate_main', payload: {} },
  ]);
});

test('call_host without a channel sends nothing and says so on the page console', () => {
  const { fns, seen } = evaluate({ channel: false });
  fns.call_host('do_logout', {});
  assert.deepStrictEqual(seen.sent, []);
  assert.match(seen.logs[0], /^error: /);
});
