// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP module (`moonform-http.so`): an application posted to the board
// through libcurl, Debian's GnuTLS build. Only this module links libcurl.
#include <curl/curl.h>

#include <cstring>
#include <string>

#include "delivery/http.h"

namespace moonform::delivery {
namespace {

struct ReplyBuffer {
  char* data;
  std::size_t size;  // room, the final NUL's included
  std::size_t length = 0;
};

// Keeps the answer's first bytes and drops the rest, so that no board can
// make the program hold more than the buffer.
std::size_t KeepReply(char* data, std::size_t size, std::size_t count, void* user) {
  auto* buffer = static_cast<ReplyBuffer*>(user);
  const std::size_t bytes = size * count;
  const std::size_t room = buffer->size - 1 - buffer->length;
  const std::size_t take = bytes < room ? bytes : room;
  std::memcpy(buffer->data + buffer->length, data, take);
  buffer->length += take;
  buffer->data[buffer->length] = '\0';
  return bytes;
}

// libcurl's global state, made once, by the first post: on the run's
// delivery thread, which Debian's libcurl allows (it is built thread-safe,
// `curl-config --features` says "threadsafe", so its global start takes its
// own lock), and no other part of the program uses libcurl or GnuTLS.
bool GlobalStart() {
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return started;
}

long Post(const char* url, const char* key, const char* source, const std::uint8_t* body,
          std::size_t size, char* reply, std::size_t reply_size, std::size_t* reply_length,
          char* location, std::size_t location_size, char* error, std::size_t error_size) {
  posix::PutModuleError("", location, location_size);
  posix::PutModuleError("", error, error_size);
  *reply_length = 0;
  if (reply_size == 0) return 0;
  reply[0] = '\0';
  if (!GlobalStart()) {
    posix::PutModuleError("libcurl could not start", error, error_size);
    return 0;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    posix::PutModuleError("libcurl could not start", error, error_size);
    return 0;
  }
  char curl_error[CURL_ERROR_SIZE] = {};
  ReplyBuffer buffer{reply, reply_size};
  curl_slist* headers = nullptr;
  const std::string key_header = std::string("Idempotency-Key: ") + key;
  const std::string source_header = std::string("X-Moonform-Source: ") + source;
  for (const char* header : {"Content-Type: application/octet-stream",
                             "Expect:", key_header.c_str(), source_header.c_str()}) {
    headers = curl_slist_append(headers, header);
  }
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // The board's certificate is checked against the system's authorities and
  // its name against the address; neither is ever switched off.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A redirect is reported, never followed: the application goes to the
  // address the form names or nowhere.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kSendTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curl_error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "moonform");
  long status = 0;
  const CURLcode done = curl_easy_perform(curl);
  if (done == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* redirect = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
      posix::PutModuleError(redirect, location, location_size);
    }
  } else {
    posix::PutModuleError(curl_error[0] != '\0' ? curl_error : curl_easy_strerror(done), error,
                          error_size);
  }
  *reply_length = buffer.length;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return status;
}

}  // namespace
}  // namespace moonform::delivery

extern "C" __attribute__((visibility("default")))
const moonform::delivery::HttpEntry moonform_http_entry = {
    {moonform::delivery::HttpEntry::kAbiVersion, sizeof(moonform::delivery::HttpEntry)},
    moonform::delivery::Post,
};
