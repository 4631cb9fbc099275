// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moonform::capture {

// ZMBV (Zip Motion Blocks Video, the DOSBox capture codec) for 8-bit
// paletted frames, as FFmpeg's decoder reads it. The screen's pictures are
// already 8-bit and move by single stars, so the encoder does no motion
// search: every block's vector is zero and a delta frame carries only the
// blocks that changed, each as its XOR with the frame before.
//
// - A key frame every `key_interval` frames (and the first): the header
//   (version 0.1, zlib, 8 bits a pixel, 8 x 8 blocks), then the palette
//   and every pixel. zlib starts a new stream there.
// - A delta frame: the palette's XOR with the one before when it changed
//   (flag 2), the blocks' vectors (two bytes each, the low bit of the first
//   set when the block changed, padded to four bytes), then the changed
//   blocks' XOR bytes, all in the key frame's zlib stream, flushed to a byte
//   boundary after each frame so that every frame decodes on its own arrival.
//
// zlib at level 1: the XOR of a changed block is mostly zero bytes, which
// the fastest level already packs well.
class ZmbvEncoder {
 public:
  // Blocks of 8 x 8 pixels rather than DOSBox's 16 x 16: a star that moves
  // changes a quarter as many bytes, so a menu frame is about a third smaller
  // and faster to compress (any block size is in the format).
  static constexpr std::size_t kBlock = 8;

  ZmbvEncoder(int width, int height, int key_interval);
  ~ZmbvEncoder();
  ZmbvEncoder(const ZmbvEncoder&) = delete;
  ZmbvEncoder& operator=(const ZmbvEncoder&) = delete;

  // Encodes the next frame: `pixels` (width x height palette indices, row by
  // row) through `palette` (256 RGB triples, 8 bits a component). Replaces
  // `packet` with the frame's bytes; returns whether it is a key frame. False
  // in `ok` only when zlib fails (it can only for want of memory).
  bool Encode(const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& palette,
              std::vector<std::uint8_t>& packet, bool* ok);

 private:
  void Compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& packet,
                bool* ok);
  void Flush(std::vector<std::uint8_t>& packet, bool* ok);

  std::size_t width_;
  std::size_t height_;
  int key_interval_;
  std::size_t blocks_x_;
  std::size_t blocks_y_;
  std::int64_t frame_ = 0;
  z_stream zlib_{};
  bool zlib_ready_ = false;
  std::vector<std::uint8_t> previous_;
  std::array<std::uint8_t, 768> previous_palette_{};
  std::vector<std::uint8_t> work_;  // what a frame hands zlib
};

}  // namespace moonform::capture
