// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "posix/program_module.h"

namespace moonform::delivery {

// The connection's limits: to reach the board, and for the whole send.
inline constexpr long kConnectTimeoutMs = 5000;
inline constexpr long kSendTimeoutMs = 20000;
// The most of the board's answer kept (its reason for a refusal).
inline constexpr std::size_t kMaxReplyBytes = 4096;

// What a post came to: the board's status (0 when none came: no connection,
// a timeout, a certificate not trusted), its answer's body (cut at
// `kMaxReplyBytes`), its Location on a redirect, and when no status came the
// reason in one line.
struct HttpReply {
  long status = 0;
  std::string body;
  std::string location;
  std::string error;
};

// Posts an application to the board at `url` (`application/octet-stream`,
// with its `Idempotency-Key` and `X-Moonform-Source`), through the HTTP
// module (`moonform-http.so`, libcurl's GnuTLS build), opened the first time
// something is sent: TLS verified against the system's certificates, no
// redirect followed, the limits above.
HttpReply PostApplication(const std::string& url, const std::string& key, const std::string& source,
                          const std::string& bytes);

// The module's entry (`kHttpEntryName`): `post` fills the caller's buffers
// (`reply` of `kMaxReplyBytes`, `location` and `error` of
// `posix::kModuleErrorBytes`, C strings) and returns the status, or 0 when
// none came.
extern "C" {
struct HttpEntry {
  static constexpr std::uint32_t kAbiVersion = 1;
  posix::ModuleEntryHead head;
  long (*post)(const char* url, const char* key, const char* source, const std::uint8_t* body,
               std::size_t size, char* reply, std::size_t reply_size, std::size_t* reply_length,
               char* location, std::size_t location_size, char* error, std::size_t error_size);
};
}
inline constexpr const char* kHttpEntryName = "moonform_http_entry";

}  // namespace moonform::delivery
