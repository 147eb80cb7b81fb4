// The page end of the host's page protocol: applies the host's edit lists to the
// DOM, reports the events the host listens to, and runs the host's evaluations,
// each with a channel of its own.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.brisklet;
  const post = (message) => handler.postMessage(JSON.stringify(message));

  // Node ids chosen by the host; 0 is the page's root element.
  const nodes = new Map([[0, document.getElementById('main')]]);
  const ID = Symbol('brisklet id');
  const LISTENERS = Symbol('brisklet listeners');
  nodes.get(0)[ID] = 0;

  const node = (id) => {
    const n = nodes.get(id);
    if (n === undefined) throw new Error('unknown node ' + id);
    return n;
  };

  const forget = (root) => {
    const walk = (n) => {
      if (n[ID] !== undefined && n[ID] !== 0) nodes.delete(n[ID]);
      for (const child of n.childNodes) walk(child);
    };
    walk(root);
  };

  const reporter = (id, name) => (ev) => {
    const target = ev.target;
    if (name === 'submit' || (name === 'click' && ev.currentTarget.tagName === 'A')) ev.preventDefault();
    const value = (name === 'input' || name === 'change') && target && target.value !== undefined
      ? String(target.value) : '';
    post({ event: { id, name, value } });
  };

  const ops = {
    element(e) { const n = document.createElement(e.tag); n[ID] = e.id; nodes.set(e.id, n); },
    text(e) { const n = document.createTextNode(e.text); n[ID] = e.id; nodes.set(e.id, n); },
    set_text(e) { node(e.id).data = e.text; },
    attr(e) { node(e.id).setAttribute(e.name, e.value); },
    remove_attr(e) { node(e.id).removeAttribute(e.name); },
    prop(e) { node(e.id)[e.name] = e.value; },
    insert(e) {
      const before = e.before === null || e.before === undefined ? null : node(e.before);
      node(e.parent).insertBefore(node(e.id), before);
    },
    remove(e) { const n = node(e.id); n.remove(); forget(n); },
    listen(e) {
      const n = node(e.id);
      n[LISTENERS] = n[LISTENERS] || {};
      if (n[LISTENERS][e.event]) return;
      const fn = reporter(e.id, e.event);
      n[LISTENERS][e.event] = fn;
      n.addEventListener(e.event, fn);
    },
    unlisten(e) {
      const n = node(e.id);
      const fn = n[LISTENERS] && n[LISTENERS][e.event];
      if (!fn) return;
      n.removeEventListener(e.event, fn);
      delete n[LISTENERS][e.event];
    },
  };

  const apply = (edits) => {
    for (const e of edits) {
      try {
        ops[e.op](e);
      } catch (err) {
        console.error('brisklet: edit failed', JSON.stringify(e), err);
      }
    }
  };

  // An evaluation's channel ends when the page drops its end.
  const released = new FinalizationRegistry((id) => post({ release: { id } }));
  const AsyncFunction = (async () => {}).constructor;

  const evaluate = (id, body) => {
    let fn;
    try {
      fn = new AsyncFunction('brisklet', body);
    } catch (err) {
      console.error('brisklet: evaluation does not compile', err);
      post({ release: { id } });
      return;
    }
    const channel = {
      send(value) { post({ send: { id, value: value === undefined ? null : value } }); },
    };
    released.register(channel, id);
    fn(channel).catch((err) => console.error('brisklet: evaluation failed', err));
  };

  Object.defineProperty(window, '__brisklet', {
    value: Object.freeze({ apply, evaluate }),
    writable: false, configurable: false,
  });
})();
