// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "board/accounts/secrets.h"
#include "board/application/application_file.h"
#include "board/http/message.h"
#include "board/http/router.h"
#include "board/notify/notify.h"
#include "board/settings/settings.h"
#include "board/store/repository.h"
#include "form/form.h"

namespace moonform::board::site {

// What the board serves, read once at start.
struct SiteSetup {
  settings::Settings settings;
  Form form;
  // The form as GET /form gives it: a form file with every layout key
  // written out (its logo named "logo.png"), which the page reads with the
  // form file reader.
  std::string form_toml;
  FormIdentity identity;
  // The show's web page: file name -> bytes ("index.html" is GET /).
  std::map<std::string, std::string> page_files;
};

// The board's routes, in the order `Site` numbers them.
http::Router BoardRouter();

// GET /form's body: the form file's text, a NUL byte, then the logo box's
// 144 x 47 palette indices row by row (as the show draws them; 0 is
// transparent).
std::string FormDownload(const Form& form, std::string_view form_toml);

// The show's page as the board serves it: `index.html` with a
// <meta name="moonform-board" content="/api/v1/applications"> first in its
// head, which tells the page to take its form from GET /form and to send
// the finished application to the board.
std::string BoardPage(std::string_view index_html);

// Whether `name` may name a member: 1 to 32 of A-Z a-z 0-9 . _ -, not
// starting with a dot or a hyphen.
bool ValidMemberName(std::string_view name);

// The whole board behind the HTTP server: every route, every check. It keeps
// no state of its own between requests (sessions, counts and keys are the
// store's), so any number of board processes can share one store.
class Site {
 public:
  // `notifier`, when the board has a webhook, is woken by each new
  // application (queued with it in the store) and sends the settings page's
  // test.
  Site(SiteSetup setup, store::Repository& repository, accounts::PasswordHasher& hasher,
       std::function<store::Time()> now, notify::Notifier* notifier = nullptr);

  http::Response Handle(const http::Request& request);
  const settings::Settings& settings() const { return setup_.settings; }

  struct Context;

 private:
  http::Response Route(const http::Request& request, Context& context);
  std::string DeliveryLine(std::int64_t application);

  SiteSetup setup_;
  store::Repository& repository_;
  accounts::PasswordHasher& hasher_;
  std::function<store::Time()> now_;
  notify::Notifier* notifier_;
  http::Router router_;
  std::string dummy_hash_;  // verified against when a name is unknown, so both take as long
  std::string stylesheet_;
};

}  // namespace moonform::board::site
