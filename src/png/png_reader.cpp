// SPDX-License-Identifier: GPL-2.0-or-later
#include "png/png_reader.h"

#include <png.h>

#include <cstring>

namespace moonform::png {

// Converts between PNG bytes and raw pixels through libpng's simplified API, one `png_image` per
// call. Decoding reads the header first, checks the size it states, and only then allocates and
// fills the pixels. Encoding runs the writer once to learn the size and again to store the bytes.
// Failures write through `reason` unchecked, so it must not be null.
std::optional<RgbaPicture> DecodePng(std::span<const std::uint8_t> bytes, std::string* reason) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    *reason = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  // Checked before the buffer is allocated, so a small file can't claim huge memory: the most is
  // 4096 x 4096 x 4 = 67,108,864 bytes.
  if (image.width > static_cast<unsigned>(kMaxPictureSide) ||
      image.height > static_cast<unsigned>(kMaxPictureSide)) {
    *reason = "the picture is " + std::to_string(image.width) + " x " +
              std::to_string(image.height) + " pixels; at most " + std::to_string(kMaxPictureSide) +
              " x " + std::to_string(kMaxPictureSide) + " are taken";
    // The header read left libpng's state allocated in `image`; leaving before the finishing call
    // means freeing it here.
    png_image_free(&image);
    return std::nullopt;
  }
  // Must be set before `PNG_IMAGE_SIZE`, which counts bytes by this format: 320 x 200 gives
  // 256,000.
  image.format = PNG_FORMAT_RGBA;
  RgbaPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) == 0) {
    *reason = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

std::vector<std::uint8_t> EncodeGrayAlphaPng(const std::uint8_t* gray_alpha, int width, int height,
                                             std::string* reason) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GA;
  png_alloc_size_t size = 0;
  // Without a buffer libpng only stores the needed length in `size`.
  if (png_image_write_get_memory_size(image, size, 0, gray_alpha, 0, nullptr) == 0) {
    *reason = image.message;
    return {};
  }
  std::vector<std::uint8_t> out(size);
  if (png_image_write_to_memory(&image, out.data(), &size, 0, gray_alpha, 0, nullptr) == 0) {
    *reason = image.message;
    return {};
  }
  // `size` went in as the capacity and came back as the bytes written.
  out.resize(size);
  return out;
}

}  // namespace moonform::png
