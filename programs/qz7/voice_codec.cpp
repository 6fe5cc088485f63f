/*
 * Keeps one Codec2 state for encoding and another for decoding, both in the same mode, so coding
 * one direction leaves the other's running state alone.
 */
#include "voice_codec.h"

#include <codec2/codec2.h>

#include <cstdlib>
#include <vector>

namespace korvex::qz7 {

VoiceCodec::VoiceCodec(const CodecMode& mode)
    : mode_(mode),
      encoder_(codec2_create(mode.codec2_mode)),
      decoder_(codec2_create(mode.codec2_mode)) {
  // codec2_create gives null for a mode it does not support, and the later calls use both states
  // without a test.
  if (encoder_ == nullptr || decoder_ == nullptr) std::abort();
}

VoiceCodec::~VoiceCodec() {
  codec2_destroy(encoder_);
  codec2_destroy(decoder_);
}

void VoiceCodec::encode(const int16_t* samples, uint8_t* bytes) {
  // codec2_encode takes a non-const buffer but only reads it.
  std::vector<short> copy(samples, samples + mode_.samples_per_frame);
  codec2_encode(encoder_, bytes, copy.data());
}

void VoiceCodec::decode(const uint8_t* bytes, int16_t* samples) {
  codec2_decode(decoder_, samples, bytes);
}

}  // namespace korvex::qz7
