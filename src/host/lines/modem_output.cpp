/*
 * Queues data and replies in one byte stream and keeps count of the reply bytes still in it. Spans
 * use positions that never restart, so dropping from the front needs no shifting of later spans.
 */
#include "host/lines/modem_output.h"

#include <algorithm>

namespace korvex::host {

void ModemOutput::data(const uint8_t* bytes, size_t count) {
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void ModemOutput::reply(const std::string& text) {
  if (text.empty()) return;
  uint64_t begin = front_ + bytes_.size();
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  if (!reply_spans_.empty() && reply_spans_.back().second == begin) {
    reply_spans_.back().second += text.size();
  } else {
    reply_spans_.emplace_back(begin, begin + text.size());
  }
  replies_ += text.size();
}

void ModemOutput::peek(size_t count, std::vector<uint8_t>& out) const {
  count = std::min(count, bytes_.size());
  out.assign(bytes_.begin(), bytes_.begin() + long(count));
}

void ModemOutput::drop(size_t count) {
  count = std::min(count, bytes_.size());
  bytes_.erase(bytes_.begin(), bytes_.begin() + long(count));
  front_ += count;
  // With a reply at [10, 14), dropping the first 12 bytes sets front_ to 12: two reply bytes are
  // gone, the span becomes [12, 14) and two stay counted.
  while (!reply_spans_.empty() && reply_spans_.front().first < front_) {
    auto& span = reply_spans_.front();
    uint64_t gone = std::min(span.second, front_) - span.first;
    replies_ -= size_t(gone);
    span.first += gone;
    if (span.first == span.second) reply_spans_.pop_front();
  }
}

void ModemOutput::clear() {
  front_ += bytes_.size();
  bytes_.clear();
  reply_spans_.clear();
  replies_ = 0;
}

}  // namespace korvex::host
