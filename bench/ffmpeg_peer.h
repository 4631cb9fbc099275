// SPDX-License-Identifier: GPL-2.0-or-later
// The recording's peers: FFmpeg's own encoders (libavcodec's ZMBV encoder,
// and libx264 through libavcodec at the `.mp4` settings) fed the same menu
// frames, already in the encoder's pixel format, packets thrown away.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/video_kind.h"
#include "platform/display.h"

namespace moonform::bench {

class PeerEncoder {
 public:
  // An encoder for `kind`'s size and settings; check ok().
  explicit PeerEncoder(capture::VideoKind kind);
  ~PeerEncoder();
  PeerEncoder(const PeerEncoder&) = delete;
  PeerEncoder& operator=(const PeerEncoder&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // Puts a 320 x 200 frame into the encoder's own pixel format (untimed work:
  // the peer is the encoder alone).
  void Prepare(const std::uint8_t* pixels, const platform::Palette& palette);
  // Encodes the prepared frame; false when the encoder fails.
  bool Encode();
  // The bytes of the packets so far.
  std::uint64_t bytes() const { return bytes_; }

 private:
  struct Av;
  std::unique_ptr<Av> av_;
  bool ok_ = false;
  std::string error_;
  std::int64_t next_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace moonform::bench
