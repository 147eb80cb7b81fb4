// Loaded once as the last script of the page head. Defines showNetworkError at
// once, and notify, notify_perm and notify_close as soon as jQuery and its
// Bootstrap Growl plugin are there; when they never come, covers the window with
// a notice.
(function () {
  'use strict';

  window.showNetworkError = function (msg) {
    if (document.getElementById('network-error-overlay')) return;
    var overlay = document.createElement('div');
    overlay.id = 'network-error-overlay';
    overlay.style.cssText = 'position: fixed; inset: 0; display: flex; align-items: center; ' +
      'justify-content: center; background: rgba(0,0,0,0.9); z-index: 99999;';
    var box = document.createElement('div');
    box.style.cssText = 'max-width: 800px; margin: 16px; padding: 28px; background: #000; color: #fff; ' +
      'border-radius: 8px; text-align: center; box-shadow: 0 8px 30px rgba(0,0,0,0.6); ' +
      'font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial; line-height: 1.5;';
    var text = document.createElement('p');
    text.style.cssText = 'margin: 0 0 18px 0; font-size: 16px;';
    text.textContent = msg;
    box.appendChild(text);
    overlay.appendChild(box);
    document.body.appendChild(overlay);
  };

  // Bootstrap Growl fills {0} with the kind, {1} with the title, {2} with the message.
  var TEMPLATE =
    '<div data-notify="container" class="alert alert-{0}" role="alert" style="max-width: 600px; height: auto;">' +
    '<button type="button" aria-hidden="true" class="btn-close" data-notify="dismiss" style="position: absolute; right: 5px"></button>' +
    '<span data-notify="icon"></span>' +
    '<span data-notify="title">{1}</span>' +
    '<span style="margin-left: 0px; word-wrap: break-word;" data-notify="message">{2}</span>' +
    '</div>';

  function define(jq) {
    // timer 500 counts the library's display time down; timer 0 never does.
    function show(type, from, align, msg, timer) {
      jq.notify({ message: msg }, {
        type: type,
        timer: timer,
        placement: { from: from, align: align },
        template: TEMPLATE
      });
    }
    window.notify = function (type, from, align, msg) { show(type, from, align, msg, 500); };
    window.notify_perm = function (type, from, align, msg) { show(type, from, align, msg, 0); };
    window.notify_close = function () { jq.notifyClose('all'); };
  }

  var checks = 0;
  var check = setInterval(function () {
    var jq = window.$ || window.jQuery;
    if (jq && typeof jq.notify === 'function') {
      clearInterval(check);
      define(jq);
      console.log('Global JS functions loaded.');
      return;
    }
    checks += 1;
    if (checks >= 50) {
      clearInterval(check);
      window.showNetworkError('Notification system failed to load. Please make sure you are connected to ' +
        'internet and has stable network. Please restart the application after fixing your network.');
    }
  }, 100);
})();
