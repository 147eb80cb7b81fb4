#include "platform/http/upload.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace platform::http {

namespace {

struct Easy {
  CURL* easy = curl_easy_init();
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  ~Easy() {
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
  }
};

// A name or file name in a form part's disposition, escaped as browsers and
// libcurl do: the quotation mark and the line ends become %22, %0D and %0A.
std::string form_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out + "\"";
}

struct State {
  StreamedForm* form = nullptr;
  CURL* easy = nullptr;
  long status = 0;
  bool reply_seen = false;
  bool read_failed = false;
  bool was_stopped = false;
};

bool stop_asked(State* st) {
  if (!st->was_stopped && st->form->stopped && st->form->stopped()) st->was_stopped = true;
  return st->was_stopped;
}

// Fills libcurl's buffer with as many chunks as fit, each read (and counted by
// the form) on its own, so that the connection gets large writes. A read error
// after some chunks hands those on and ends the transfer at the next call.
size_t read_chunk(char* buffer, size_t size, size_t n, void* arg) {
  auto* st = static_cast<State*>(arg);
  if (st->read_failed || stop_asked(st)) return CURL_READFUNC_ABORT;
  const std::size_t room = size * n;
  std::size_t filled = 0;
  while (filled < room) {
    long got = st->form->read(buffer + filled, std::min(room - filled, kUploadChunk));
    if (got < 0) {
      st->read_failed = true;
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled == 0 && st->read_failed) return CURL_READFUNC_ABORT;
  return filled;
}

size_t on_header(char* data, size_t size, size_t n, void* arg) {
  auto* st = static_cast<State*>(arg);
  std::string_view line(data, size * n);
  if (line != "\r\n" && line != "\n") return line.size();
  curl_easy_getinfo(st->easy, CURLINFO_RESPONSE_CODE, &st->status);
  if (st->status < 200) return line.size();  // "100 Continue"
  st->reply_seen = true;
  return 0;  // the reply body is never read
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// libcurl calls this often while data moves and about once a second while it does
// not (a stalled server), so a stop ends even a transfer that is stuck.
int check_stop(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return stop_asked(static_cast<State*>(arg)) ? 1 : 0;
}

}  // namespace

Result<long> post_streamed_form(const std::string& url, const std::vector<Header>& headers, StreamedForm form) {
  for (const auto& h : headers) {
    if (!valid_header_value(h.value)) return TransportError{Cause::build, "invalid value for header \"" + h.name + "\"", 0};
  }
  try {
    ensure_curl_initialised();
  } catch (const ClientError& e) {
    return TransportError{Cause::build, e.what(), 0};
  }
  Easy e;
  if (!e.easy) return TransportError{Cause::build, "curl_easy_init failed", 0};
  State st{&form, e.easy};
  char errbuf[CURL_ERROR_SIZE] = {};

  apply_defaults(e.easy);
  curl_easy_setopt(e.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e.easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e.easy, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(e.easy, CURLOPT_WRITEFUNCTION, discard);
  SendOnce once;
  send_once(e.easy, once);
  for (const auto& h : headers) e.headers = curl_slist_append(e.headers, header_line(h).c_str());
  // No "Expect: 100-continue" for the streamed body: a service that ignores it holds
  // every file back for a second, and one that answers 417 would need a resend.
  e.headers = curl_slist_append(e.headers, "Expect:");
  curl_easy_setopt(e.easy, CURLOPT_HTTPHEADER, e.headers);
  if (form.stopped) {
    curl_easy_setopt(e.easy, CURLOPT_XFERINFOFUNCTION, check_stop);
    curl_easy_setopt(e.easy, CURLOPT_XFERINFODATA, &st);
    curl_easy_setopt(e.easy, CURLOPT_NOPROGRESS, 0L);
  }

  e.mime = curl_mime_init(e.easy);
  curl_mimepart* text = curl_mime_addpart(e.mime);
  curl_mime_name(text, form.text_name.c_str());
  curl_mime_data(text, form.text_value.data(), form.text_value.size());
  curl_mimepart* file = curl_mime_addpart(e.mime);
  // Given a file name, libcurl would add a Content-Type guessed from its extension;
  // the part carries none, so its disposition is written here instead.
  const std::string disposition = "Content-Disposition: form-data; name=" + form_quoted(form.file_name) +
                                  "; filename=" + form_quoted(form.file_filename);
  curl_mime_headers(file, curl_slist_append(nullptr, disposition.c_str()), 1);
  curl_mime_data_cb(file, -1, read_chunk, nullptr, nullptr, &st);
  curl_easy_setopt(e.easy, CURLOPT_MIMEPOST, e.mime);

  CURLcode code = curl_easy_perform(e.easy);
  if (st.reply_seen) return st.status;
  if (once.refused()) return resend_refused();
  if (st.was_stopped) return TransportError{Cause::broken, "the transfer was stopped", 0};
  if (st.read_failed) return TransportError{Cause::read, "reading the file failed", 0};
  return error_from_curl(code, errbuf, false);
}

std::string reason_phrase(long status) {
  const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
  // libsoup answers "Unknown Error" for codes it does not know.
  if (!phrase || std::string_view(phrase) == "Unknown Error") return {};
  return phrase;
}

}  // namespace platform::http
