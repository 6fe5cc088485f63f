// korvex-voice-code: the one-bit voice coding of the sampling driver, offline.
//
//   korvex-voice-code encode [IN [OUT]]        8-bit unsigned samples -> packed bytes
//   korvex-voice-code decode STEP [IN [OUT]]   packed bytes -> 8-bit unsigned levels
//
// encode codes as the recorder does: each sample becomes a bit that says
// whether it rose above the one before (the first is compared with 127),
// eight to a byte, first sample in bit 7; a last part-byte is dropped. So
// are bytes of value 32 at the end: the welcome sample's player removes
// them, and this way a file plays whole.
//
// decode gives the levels the card outputs for packed bytes played as the
// welcome sample is: from the middle level 128, one step up or down per
// bit, within 0..255 (step 0 plays as 1).
//
// IN and OUT are files; without them, or as "-", standard input and output.
// scripts/make_welcome.sh makes data/WELCOME.ZNQ with it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/voice_codec.h"

namespace {

using korvex::drivers::decode_levels;
using korvex::drivers::encode_samples;

constexpr uint8_t kStartSample = korvex::drivers::kRecordStartSample;
constexpr uint8_t kMiddleLevel = 128;
constexpr uint8_t kSpace = 32;

int usage() {
  std::fputs(
      "usage: korvex-voice-code encode [IN [OUT]]\n"
      "       korvex-voice-code decode STEP [IN [OUT]]\n"
      "encode: 8-bit unsigned samples to packed one-bit bytes; decode: back to levels\n",
      stderr);
  return 2;
}

bool is_stdio(const char* name) {
  return name == nullptr || std::string(name) == "-";
}

bool read_all(const char* name, std::vector<uint8_t>& bytes) {
  std::FILE* in = is_stdio(name) ? stdin : std::fopen(name, "rb");
  if (in == nullptr) return false;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool ok = std::ferror(in) == 0;
  if (in != stdin) std::fclose(in);
  return ok;
}

bool write_all(const char* name, const std::vector<uint8_t>& bytes) {
  std::FILE* out = is_stdio(name) ? stdout : std::fopen(name, "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fflush(out) == 0 && ok;
  if (out != stdout) ok = std::fclose(out) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  int next = 2;
  long step = 0;
  if (mode == "decode") {
    if (argc < 3) return usage();
    char* end = nullptr;
    step = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || step < 0 || step > 255) {
      std::fprintf(stderr, "korvex-voice-code: the step must be 0 to 255, not %s\n", argv[2]);
      return 2;
    }
    next = 3;
  } else if (mode != "encode") {
    return usage();
  }
  if (argc > next + 2) return usage();
  const char* in_name = argc > next ? argv[next] : nullptr;
  const char* out_name = argc > next + 1 ? argv[next + 1] : nullptr;

  std::vector<uint8_t> input;
  if (!read_all(in_name, input)) {
    std::fprintf(stderr, "korvex-voice-code: cannot read %s\n", in_name ? in_name : "input");
    return 1;
  }
  std::vector<uint8_t> output;
  if (mode == "encode") {
    output = encode_samples(input.data(), input.size(), kStartSample);
    while (!output.empty() && output.back() == kSpace) output.pop_back();
  } else {
    const uint8_t use = step == 0 ? 1 : uint8_t(step);
    output = decode_levels(input.data(), input.size(), kMiddleLevel, use);
  }
  if (!write_all(out_name, output)) {
    std::fprintf(stderr, "korvex-voice-code: cannot write %s\n", out_name ? out_name : "output");
    return 1;
  }
  return 0;
}
