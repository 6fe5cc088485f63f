// A Codec2 encoder and decoder pair in one mode.
#pragma once

#include <cstdint>

#include "codec_mode.h"

struct CODEC2;

namespace korvex::qz7 {

class VoiceCodec {
 public:
  explicit VoiceCodec(const CodecMode& mode);
  ~VoiceCodec();
  VoiceCodec(const VoiceCodec&) = delete;
  VoiceCodec& operator=(const VoiceCodec&) = delete;

  int samples_per_frame() const { return mode_.samples_per_frame; }
  int bytes_per_frame() const { return mode_.bytes_per_frame; }
  // One frame: samples_per_frame() samples in, bytes_per_frame() bytes out
  // (and back).
  void encode(const int16_t* samples, uint8_t* bytes);
  void decode(const uint8_t* bytes, int16_t* samples);

 private:
  CodecMode mode_;
  CODEC2* encoder_;
  CODEC2* decoder_;
};

}  // namespace korvex::qz7
