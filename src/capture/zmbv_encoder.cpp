// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/zmbv_encoder.h"

#include <algorithm>
#include <cstring>

namespace moonform::capture {
namespace {

// The frame's first byte.
constexpr std::uint8_t kKeyFrame = 1;
// A flag bit in a delta frame's first byte. It leaves the key frame's bit clear, so a delta frame
// starts with 0 or 2 and a key frame with 1.
constexpr std::uint8_t kDeltaPalette = 2;
// A key frame's header after it: version 0.1, zlib, 8 bits a pixel, the
// block's width and height.
constexpr std::uint8_t kVersionHigh = 0;
constexpr std::uint8_t kVersionLow = 1;
constexpr std::uint8_t kZlib = 1;
constexpr std::uint8_t kFormat8Bit = 4;
// zlib's fastest level (see the class comment).
constexpr int kZlibLevel = 1;

// A block's row, eight bytes, as one word.
static_assert(ZmbvEncoder::kBlock == 8);
// Copies through memcpy because a block's row can start at an address that is not aligned for a
// 64-bit read. The words are only compared for equality, so the machine's byte order does not
// matter.
std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// Block counts round up so that a partial block covers the right and bottom edges: a width of 20
// gives (20 + 7) / 8 = 3 blocks, the last 4 pixels wide. Encode divides by the key interval, so it
// must not be zero.
ZmbvEncoder::ZmbvEncoder(int width, int height, int key_interval)
    : width_(static_cast<std::size_t>(width)),
      height_(static_cast<std::size_t>(height)),
      key_interval_(key_interval),
      blocks_x_((width_ + kBlock - 1) / kBlock),
      blocks_y_((height_ + kBlock - 1) / kBlock),
      previous_(width_ * height_) {
  zlib_ready_ = deflateInit(&zlib_, kZlibLevel) == Z_OK;
}

ZmbvEncoder::~ZmbvEncoder() {
  if (zlib_ready_) deflateEnd(&zlib_);
}

void ZmbvEncoder::Compress(const std::uint8_t* data, std::size_t size,
                           std::vector<std::uint8_t>& packet, bool* ok) {
  zlib_.next_in = const_cast<Bytef*>(data);
  zlib_.avail_in = static_cast<uInt>(size);
  Flush(packet, ok);
}

void ZmbvEncoder::Flush(std::vector<std::uint8_t>& packet, bool* ok) {
  // Until zlib leaves room in its output: then all the input is in and
  // flushed to a byte boundary.
  do {
    const std::size_t at = packet.size();
    // The bound is for the input still waiting, so one pass is normally enough; a further pass
    // appends after what is already there.
    const std::size_t room = deflateBound(&zlib_, zlib_.avail_in) + 64;
    packet.resize(at + room);
    zlib_.next_out = packet.data() + at;
    zlib_.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&zlib_, Z_SYNC_FLUSH);
    packet.resize(at + room - zlib_.avail_out);
    // Z_BUF_ERROR only says that a further pass found nothing left to do, as when the output was
    // filled exactly.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      *ok = false;
      return;
    }
  } while (zlib_.avail_out == 0);
}

bool ZmbvEncoder::Encode(const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& palette,
                         std::vector<std::uint8_t>& packet, bool* ok) {
  *ok = zlib_ready_;
  packet.clear();
  if (!zlib_ready_) return false;
  const std::size_t frame_bytes = width_ * height_;
  // The count starts at 0, so the first frame is a key frame; with an interval of 300 the next is
  // frame 300.
  const bool key = frame_ % key_interval_ == 0;
  ++frame_;
  work_.clear();
  if (key) {
    packet = {kKeyFrame,   kVersionHigh,         kVersionLow,         kZlib,
              kFormat8Bit, std::uint8_t{kBlock}, std::uint8_t{kBlock}};
    // Drops zlib's history, so that a decoder can start at this frame without the ones before.
    if (deflateReset(&zlib_) != Z_OK) {
      *ok = false;
      return true;
    }
    work_.insert(work_.end(), palette.begin(), palette.end());
    work_.insert(work_.end(), pixels, pixels + frame_bytes);
  } else {
    const bool palette_changed = palette != previous_palette_;
    packet = {static_cast<std::uint8_t>(palette_changed ? kDeltaPalette : 0)};
    if (palette_changed) {
      for (std::size_t i = 0; i < palette.size(); ++i) {
        work_.push_back(static_cast<std::uint8_t>(palette[i] ^ previous_palette_[i]));
      }
    }
    // The vectors, all zero but for the changed flag, then the XOR bytes of
    // each changed block.
    const std::size_t vectors = work_.size();
    // Rounds up to a multiple of four: 3 blocks need 6 bytes, and (6 + 3) & ~3 gives 8.
    const std::size_t vector_bytes = (blocks_x_ * blocks_y_ * 2 + 3) & ~std::size_t{3};
    work_.resize(vectors + vector_bytes, 0);
    std::size_t block = 0;
    for (std::size_t by = 0; by < blocks_y_; ++by) {
      const std::size_t y0 = by * kBlock;
      const std::size_t rows = std::min(kBlock, height_ - y0);
      for (std::size_t bx = 0; bx < blocks_x_; ++bx, ++block) {
        const std::size_t x0 = bx * kBlock;
        const std::size_t cols = std::min(kBlock, width_ - x0);
        const std::size_t first = y0 * width_ + x0;
        bool changed = false;
        for (std::size_t r = 0; r < rows && !changed; ++r) {
          const std::size_t at = first + r * width_;
          // A narrow edge block is compared by its own width, since an eight-byte load would run
          // into the next row or past the last pixel.
          changed = cols == kBlock ? Load8(pixels + at) != Load8(previous_.data() + at)
                                   : std::memcmp(pixels + at, previous_.data() + at, cols) != 0;
        }
        if (!changed) continue;
        work_[vectors + 2 * block] = 1;
        const std::size_t end = work_.size();
        work_.resize(end + rows * cols);
        // Taken anew for each block, because the resize above may have moved the buffer; the
        // vectors are reached by offset for the same reason.
        std::uint8_t* out = work_.data() + end;
        for (std::size_t r = 0; r < rows; ++r) {
          const std::size_t at = first + r * width_;
          for (std::size_t c = 0; c < cols; ++c) *out++ = pixels[at + c] ^ previous_[at + c];
        }
      }
    }
  }
  Compress(work_.data(), work_.size(), packet, ok);
  // Done after a key frame as well as a delta, since the next delta is the XOR with exactly these
  // pixels and this palette.
  std::memcpy(previous_.data(), pixels, frame_bytes);
  previous_palette_ = palette;
  return key;
}

}  // namespace moonform::capture
