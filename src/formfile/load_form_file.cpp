// SPDX-License-Identifier: GPL-2.0-or-later
// Form files on a native system: the TOML and its PNG logo read from disk.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formfile/form_file.h"
#include "png/png_reader.h"

namespace moonform::formfile {
namespace {

// The whole file, or none with the reason, when it is no regular file or
// larger than `limit`.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit,
                                         std::string* reason) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) {
    *reason = error.message();
    return std::nullopt;
  }
  // Checked before the open, because opening a named pipe for reading could block until something
  // writes to it.
  if (!std::filesystem::is_regular_file(status)) {
    *reason = "it is no regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  // The last, short chunk makes read() fail yet still leaves its bytes in gcount(): 70000 bytes
  // arrive as 65536 and then 4464. Without the second test that tail would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Tested after each chunk, so memory stays within the limit plus one buffer; a file of exactly
    // `limit` bytes passes.
    if (bytes.size() > limit) {
      *reason = "it is larger than " + std::to_string(limit >> 20) + " MiB";
      return std::nullopt;
    }
  }
  // Reaching the end sets the fail bit too, so only bad() tells a real read error from a normal
  // finish.
  if (in.bad()) {
    *reason = "a read failed";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

FormResult LoadFormFile(const std::string& path) {
  std::string reason;
  const std::optional<std::string> text = ReadSmallFile(path, kMaxFormBytes, &reason);
  if (!text) {
    FormResult result;
    // Line and column 0 mean no position, as the failure precedes any parsing.
    result.problems.push_back({0, 0, "can't read the form: " + reason});
    return result;
  }
  // Made absolute first, since a bare "show.toml" has an empty parent path.
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  const PictureSource pictures = [&folder](const std::string& name,
                                           std::string* why) -> std::optional<Picture> {
    // The picture may not leave the form's folder, not through a link either.
    std::error_code error;
    const auto base = std::filesystem::weakly_canonical(folder, error);
    const auto file = std::filesystem::weakly_canonical(folder / name, error);
    // Paths compare component by component, so with base /a/form the file /a/form2/logo.png stops
    // at "form2" and is refused, where a plain text prefix would match.
    const auto [end, _] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (error || end != base.end()) {
      *why = "it lies outside the form's folder";
      return std::nullopt;
    }
    const std::optional<std::string> bytes = ReadSmallFile(file, kMaxPictureBytes, why);
    if (!bytes) return std::nullopt;
    std::optional<png::RgbaPicture> decoded =
        png::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, why);
    if (!decoded) {
      *why = "not a PNG picture moonform can read (" + *why + ")";
      return std::nullopt;
    }
    return Picture{decoded->width, decoded->height, std::move(decoded->rgba)};
  };
  return ParseForm(*text, pictures);
}

}  // namespace moonform::formfile
