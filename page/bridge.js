
// Placed in front of every script the host evaluates for a notice, a dialog or a
// confirmation. It runs as the body of the evaluation's async function, so the
// functions below live in that one evaluation and send over its channel
// (`brisklet`): a dialog's answer returns to the host task that showed it.

function call_host(method_name, payload) {
  var message = { method_name: method_name, payload: payload };
  // The page console never shows an API key.
  var shown = JSON.stringify(message, function (key, value) {
    return key === 'api_key' ? '***' : value;
  });
  if (typeof brisklet !== 'undefined' && brisklet) {
    console.log('call_host -> host: ' + shown);
    brisklet.send(JSON.stringify(message));
  } else {
    console.error('call_host: no host channel for ' + shown);
  }
}

function askOTP(email) {
  call_host('save_email', { email: email });
  var options = dialog_options('fa-solid fa-key', 'Enter OTP',
    'Please enter the One-Time Password (OTP) sent to your email address.',
    '<input type="text" id="otpInput" class="form-control" placeholder="One-Time Password">');
  options.confirmButtonText = 'Verify OTP';
  // Read while the dialog is still in the page; it may be gone once the answer is in.
  options.preConfirm = function () {
    return document.getElementById('otpInput').value;
  };
  Swal.fire(options).then(function (result) {
    if (!result.isConfirmed) return;
    var form = new FormData();
    form.append('email', email);
    form.append('otp', result.value);
    fetch('@SERVICE_BASE_URL@/api/verify-otp', {
      method: 'POST',
      headers: { 'Accept': 'application/json' },
      body: form
    }).then(function (response) {
      return response.json();
    }).then(function (reply) {
      if (reply.code === 0) {
        notify('success', 'top', 'right', 'OTP verified successfully. Logging you in...');
        call_host('save_api_key', { api_key: reply.message });
        call_host('navigate_main', {});
        return;
      }
      notify('danger', 'top', 'right', html_text(reply.message));
      askOTP(email);
    }).catch(function () {
      // A failed request or a reply that is not JSON ends the attempt quietly.
    });
  });
}

function askLogout() {
  Swal.fire(dialog_options('fa-solid fa-key', 'Are you sure?',
    'Want to logout from the application? This will remove your saved API key.'))
    .then(function (result) {
      if (result.isConfirmed) call_host('do_logout', {});
    });
}

function askProjectNew() {
  Swal.fire(dialog_options('fa-solid fa-key', 'Are you sure?',
    'Want to proceed with this selection? You wont be able to change the references after this.'))
    .then(function (result) {
      if (!result.isConfirmed) {
        call_host('do_save_project_cancel', {});
        return;
      }
      call_host('do_save_project', {});
      call_host('do_save_project_ok', {});
    });
}

function askProjectBack() {
  Swal.fire(dialog_options('fa-solid fa-key', 'Are you sure?',
    'Want to go back to Main Menu? You will lose any unsaved progress.'))
    .then(function (result) {
      call_host(result.isConfirmed ? 'do_back_project' : 'do_back_project_cancel', {});
    });
}

function askOpenProject(path) {
  var p = String(path);
  if (p.length > 0 && (p[0] === '"' || p[0] === "'")) p = p.substring(1);
  if (p.length > 0 && (p[p.length - 1] === '"' || p[p.length - 1] === "'")) p = p.substring(0, p.length - 1);
  console.log('p_no', p);

  // The file's name without its last extension.
  var name;
  var match = p.match(/([^\/\\]+)\.[^.]+(?:$|\?)/);
  if (match) {
    name = match[1];
  } else {
    var pieces = p.split(/[\/\\]/);
    var parts = pieces[pieces.length - 1].split('.');
    parts.pop();
    name = parts.join('.');
  }
  console.log('raw_p', name);

  // A file name is text in the dialog, never markup.
  var shown = html_text(name);

  Swal.fire(dialog_options('fa-solid fa-key', 'Are you sure?',
    'Opening this <b>' + shown + '</b> will override your current project. Any unsaved progress will be lost.'))
    .then(function (result) {
      if (result.isConfirmed) {
        call_host('do_open_project', { path: p });
        return;
      }
      call_host('do_open_project_cancel', {});
    });
}

function askDeleteLocal(sid) {
  Swal.fire(dialog_options('fa-solid fa-trash-can', 'Are you sure?',
    'This will delete the item from server-associated submission and will be deleted from your local list too.'))
    .then(function (result) {
      if (result.isConfirmed) call_host('do_delete_local', { sid: sid });
    });
}

function askSave(sid) {
  Swal.fire(dialog_options('fa-solid fa-key', 'Are you sure?',
    'This will save the name and link it to the student record on the server.'))
    .then(function (result) {
      if (!result.isConfirmed) {
        call_host('do_save_name_cancel', {});
        return;
      }
      var field = document.getElementById('name_' + sid);
      if (field) call_host('do_save_name', { sid: sid, name: field.value });
    });
}

function askManual(sid) {
  Swal.fire(dialog_options('fa-solid fa-key', 'Are you sure?',
    'This will mark this individual submission again and sync the result back after its done.'))
    .then(function (result) {
      if (!result.isConfirmed) {
        call_host('do_manual_cancel', {});
        return;
      }
      call_host('do_manual', { sid: sid });
    });
}

function askQuit() {
  Swal.fire(dialog_options('fa-solid fa-key', 'Are you sure?',
    'Want to quit? You will lose any unsaved progress.'))
    .then(function (result) {
      call_host(result.isConfirmed ? 'do_quit' : 'do_quit_cancel', {});
    });
  // The question is in the page: from here on the host waits for its answer.
  call_host('quit_asked', {});
}

// The options every confirmation dialog shares; `extra` follows the dialog text.
function dialog_options(icon, title, text, extra) {
  return {
    title: '<i class="' + icon + '" style="font-size: 20px"></i> ' + title,
    html: '<div class="mb-3 text-start">' + text + '</div>' + (extra || ''),
    showCancelButton: true,
    confirmButtonText: 'Yes',
    cancelButtonText: 'Cancel',
    customClass: { confirmButton: 'btn btn-success', cancelButton: 'btn btn-danger' },
    heightAuto: false
  };
}

// A text of the service or the disk as HTML text: & < > " ' as references.
function html_text(text) {
  return String(text === undefined || text === null ? '' : text)
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}
