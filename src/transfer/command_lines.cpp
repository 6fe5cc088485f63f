/*
 * Builds the driver's command lines and takes them apart again. The receive and send forms are
 * made by cutting the tail off the stored receive command and adding a suffix looked up by
 * protocol number. A finished line is split by finding where the program ends and then reading
 * word by word from there. The functions work on their arguments alone, so no order of calls is
 * needed.
 */
#include "transfer/command_lines.h"

#include <cctype>

namespace korvex::transfer {

namespace {

// A text of `count` characters or fewer gives an empty string; without the test the unsigned
// subtraction would wrap.
std::string cut_tail(const std::string& text, size_t count) {
  return text.size() > count ? text.substr(0, text.size() - count) : std::string();
}

std::string lower_with_slashes(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const std::string& entry(const std::vector<std::string>& list, int index) {
  // The result is a reference, so the empty fallback has to outlive the call.
  static const std::string none;
  return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : none;
}

bool is_send_word(const std::string& word) {
  return word == "sz" || word == "sb" || word == "sx";
}

// The first blank-separated word at or after `pos`; `pos` moves past it.
std::string next_word(const std::string& text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const size_t start = pos;
  while (pos < text.size() && text[pos] != ' ') ++pos;
  return text.substr(start, pos - start);
}

size_t program_end(const std::string& line) {
  size_t end = std::string::npos;
  // The blank after each word keeps " port " from matching inside " portx "; whichever of the two
  // stands earlier in the line ends the program.
  for (const char* word : {" port ", " portx "}) {
    const size_t at = line.find(word);
    if (at != std::string::npos && at < end) end = at;
  }
  if (end != std::string::npos) return end;
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return line.size();
  const size_t blank = line.find(' ', start);
  return blank == std::string::npos ? line.size() : blank;
}

}  // namespace

std::string receive_command_for(const TransferTables& tables, const std::string& receive_command,
                                int protocol) {
  // Cutting six characters from "rz -mrr" leaves the "r", so protocol 3 with its tail "b -g" gives
  // "rb -g".
  return cut_tail(receive_command, 6) + entry(tables.ReceiveSuffix, protocol);
}

std::string send_command_for(const TransferTables& tables, const std::string& receive_command,
                             int protocol, const std::string& directory, const std::string& name) {
  // One character more is cut here, so the "r" goes too: protocol 3 gives "sb -k" and then the
  // path.
  return cut_tail(receive_command, 7) + "s" + entry(tables.SendSuffix, protocol) + " " +
         lower_with_slashes(directory) + lower_with_slashes(name);
}

std::vector<std::string> driver_arguments(const std::string& line) {
  std::vector<std::string> argv;
  size_t pos = program_end(line);
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return argv;
  argv.push_back(line.substr(first, pos - first));
  bool sending = false;
  for (;;) {
    if (sending) {
      // Options first, then the path: the rest of the line after one blank.
      size_t probe = pos;
      // Reads ahead with a copy of the position, so that when the word turns out to start the
      // path, `pos` still stands on the blank before it.
      const std::string word = next_word(line, probe);
      if (word.empty()) break;
      if (word[0] == '-') {
        argv.push_back(word);
        pos = probe;
        continue;
      }
      // Only the one separating blank is skipped; further blanks belong to the path.
      argv.push_back(line.substr(pos + 1));
      break;
    }
    const std::string word = next_word(line, pos);
    if (word.empty()) break;
    argv.push_back(word);
    sending = is_send_word(word);
  }
  return argv;
}

}  // namespace korvex::transfer
