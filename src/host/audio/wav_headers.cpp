#include "host/audio/wav_headers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "host/fd_writes.h"

namespace korvex::host {

namespace {

// One held file: `state` is kFree, kClaimed while its fields are being set,
// or kHeld; a signal handler looks only at held slots, whose fields are whole.
enum : int { kFree, kClaimed, kHeld };
struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<int> fd{-1};
  std::atomic<off_t> data_size_field{0};
  std::atomic<int> block_align{1};
};

// A signal handler can reach nothing but globals: the program's one list.
Slot g_slots[kMaxHeldWavFiles];

uint32_t little_endian(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void put_little_endian(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

void finish_header(int fd, off_t data_size_field, int block_align) {
  struct stat seen {};
  if (fstat(fd, &seen) != 0) return;
  const off_t data_start = data_size_field + 4;
  if (seen.st_size < data_start) return;
  off_t data = seen.st_size - data_start;
  if (block_align > 1) data -= data % block_align;  // a frame cut off half-way is left out
  // The sizes are 32 bits wide: a longer file says as much as fits.
  const off_t limit = off_t(UINT32_MAX) - data_start;
  if (data > limit) data = limit - limit % (block_align > 1 ? block_align : 1);
  unsigned char field[4];
  put_little_endian(field, uint32_t(data_start + data - 8));
  pwrite_all(fd, reinterpret_cast<const char*>(field), sizeof field, 4);
  put_little_endian(field, uint32_t(data));
  pwrite_all(fd, reinterpret_cast<const char*>(field), sizeof field, data_size_field);
}

}  // namespace

std::optional<off_t> wav_data_size_field(int fd) {
  unsigned char riff[12];
  if (pread(fd, riff, sizeof riff, 0) != ssize_t(sizeof riff)) return std::nullopt;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  off_t at = sizeof riff;
  // Chunks before the data are few and small; a header that goes on and on
  // is no header this program wrote.
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char chunk[8];
    if (pread(fd, chunk, sizeof chunk, at) != ssize_t(sizeof chunk)) return std::nullopt;
    if (std::memcmp(chunk, "data", 4) == 0) return at + 4;
    const uint32_t size = little_endian(chunk + 4);
    at += off_t(sizeof chunk) + off_t(size) + off_t(size & 1);
  }
  return std::nullopt;
}

bool hold_wav_file(int fd, off_t data_size_field, int block_align) {
  if (fd < 0) return false;
  for (Slot& slot : g_slots) {
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kClaimed)) continue;
    slot.fd.store(fd);
    slot.data_size_field.store(data_size_field);
    slot.block_align.store(block_align > 0 ? block_align : 1);
    slot.state.store(kHeld);
    return true;
  }
  return false;
}

void release_wav_file(int fd) {
  if (fd < 0) return;
  for (Slot& slot : g_slots) {
    if (slot.state.load() != kHeld || slot.fd.load() != fd) continue;
    int held = kHeld;
    slot.state.compare_exchange_strong(held, kFree);
  }
}

void finish_held_wav_headers() {
  for (Slot& slot : g_slots) {
    if (slot.state.load() != kHeld) continue;
    finish_header(slot.fd.load(), slot.data_size_field.load(), slot.block_align.load());
  }
}

}  // namespace korvex::host
