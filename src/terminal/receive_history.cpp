/*
 * Adds at most a text's last kHistoryLength characters to the history, oldest first.
 */
#include <algorithm>

#include "terminal/terminal_state.h"

namespace korvex::terminal {

void HistoryBuffer::append(std::string_view text) {
  // A text of exactly kHistoryLength stays whole.
  if (text.size() > kHistoryLength) text = text.substr(text.size() - kHistoryLength);
  for (char ch : text) append(ch);
}

}  // namespace korvex::terminal
