// SPDX-License-Identifier: GPL-2.0-or-later
// Opens the HTTP module (`moonform-http.so`, which links libcurl) the first
// time an application is sent, so that a run with nothing to send loads no
// more than it did before.
#include <string>
#include <vector>

#include "delivery/http.h"

namespace moonform::delivery {
namespace {

struct Module {
  const HttpEntry* entry = nullptr;
  std::string unavailable;
};

const Module& TheModule() {
  static const Module module = [] {
    std::string why;
    if (const auto* entry =
            posix::OpenModuleEntry<HttpEntry>("moonform-http.so", kHttpEntryName, &why))
      return Module{entry, ""};
    return Module{nullptr, "sending needs libcurl (" + why +
                               "); install it with: apt-get install libcurl3-gnutls"};
  }();
  return module;
}

}  // namespace

HttpReply PostApplication(const std::string& url, const std::string& key, const std::string& source,
                          const std::string& bytes) {
  HttpReply reply;
  const Module& module = TheModule();
  if (module.entry == nullptr) {
    reply.error = module.unavailable;
    return reply;
  }
  std::vector<char> body(kMaxReplyBytes + 1, '\0');
  char location[posix::kModuleErrorBytes] = {};
  char error[posix::kModuleErrorBytes] = {};
  std::size_t length = 0;
  reply.status = module.entry->post(url.c_str(), key.c_str(), source.c_str(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), body.data(), body.size(), &length, location,
                                    sizeof location, error, sizeof error);
  reply.body.assign(body.data(), length < body.size() ? length : body.size());
  reply.location = location;
  reply.error = error;
  return reply;
}

}  // namespace moonform::delivery
