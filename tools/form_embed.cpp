// SPDX-License-Identifier: GPL-2.0-or-later
// Build step of `make web FORM=...`: reads a form file as --form does and
// writes the web page's copy of it: a C++ source holding the form as a form
// file (every layout key written out) and its logo's 144 x 47 pixels, which
// the page reads with the same reader, and the form's title and its file's
// extension for the page's title and link preview. A form with faults names
// them and stops the build.
//
//   form_embed FORM.toml OUT.cpp OUT-title.txt OUT-extension.txt
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "formfile/form_file.h"

namespace {

void WriteBytes(std::ostream& out, const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    out << static_cast<unsigned>(bytes[i]) << ',';
    if (i % 24 == 23) out << '\n';
  }
  out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: form_embed FORM.toml OUT.cpp OUT-title.txt OUT-extension.txt\n";
    return 2;
  }
  const std::string path = argv[1];
  const moonform::formfile::FormResult read = moonform::formfile::LoadFormFile(path);
  std::cerr << moonform::formfile::ProblemLines(path, read.problems);
  if (!read.form) return 65;
  // The page sends where the form says, so its [submit] goes in too.
  const std::string toml = moonform::formfile::FormToToml(*read.form, "logo.png") +
                           moonform::formfile::SubmitToToml(*read.form);
  std::ofstream out(argv[2], std::ios::binary);
  out << "// Made by tools/form_embed from " << path << "; do not edit.\n"
      << "#include \"web/embedded_form.h\"\n\n"
      << "namespace moonform::web {\n\n"
      << "const unsigned char kEmbeddedFormToml[] = {\n";
  WriteBytes(out, reinterpret_cast<const unsigned char*>(toml.data()), toml.size());
  out << "0};\nconst std::size_t kEmbeddedFormTomlSize = " << toml.size() << ";\n\n"
      << "const std::uint8_t kEmbeddedFormLogo[kLogoWidth * kLogoHeight] = {\n";
  WriteBytes(out, read.form->logo.data(), read.form->logo.size());
  out << "};\n\n}  // namespace moonform::web\n";
  std::ofstream title(argv[3], std::ios::binary);
  title << read.form->title;
  std::ofstream extension(argv[4], std::ios::binary);
  extension << read.form->extension;
  if (!out || !title || !extension) {
    std::cerr << "form_embed: can't write " << argv[2] << ", " << argv[3] << " or " << argv[4]
              << '\n';
    return 74;
  }
  return 0;
}
