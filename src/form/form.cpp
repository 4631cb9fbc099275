// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/form.h"

namespace moonform {

std::string FillInFileName(std::string_view text, std::string_view file_name) {
  constexpr std::string_view kFile = "{file}";
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, kFile.size()) == kFile) {
      out += file_name;
      pos += kFile.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace moonform
