#include "script/script_codes.h"

namespace korvex::script {

namespace {

constexpr int kHighestCode = 255;

void replace_each_once(std::string& text, std::string_view find, std::string_view replacement) {
  std::string out;
  size_t from = 0;
  for (size_t hit = text.find(find); hit != std::string::npos; hit = text.find(find, from)) {
    out.append(text, from, hit - from);
    out.append(replacement);
    from = hit + find.size();
  }
  out.append(text, from);
  text = std::move(out);
}

}  // namespace

void replace_all(std::string& text, std::string_view find, std::string_view replacement) {
  if (text.empty() || find.empty() || text.find(find) == std::string::npos) return;
  if (replacement.size() >= find.size()) {
    replace_each_once(text, find, replacement);
    return;
  }
  // The text is read once, character by character, into `out`. The first
  // occurrence from the start is always the one that ends first, so it is
  // found the moment its last character reaches `out`; nothing before it
  // changes, and what may form anew can only begin inside the replacement,
  // which is therefore read again, ahead of the rest. Each replacement
  // shortens the text, so this ends.
  std::string out;
  out.reserve(text.size());
  std::string ahead(text.rbegin(), text.rend());  // what is still to read, next at the back
  while (!ahead.empty()) {
    out.push_back(ahead.back());
    ahead.pop_back();
    if (out.size() >= find.size() &&
        std::string_view(out).substr(out.size() - find.size()) == find) {
      out.resize(out.size() - find.size());
      ahead.append(replacement.rbegin(), replacement.rend());
    }
  }
  text = std::move(out);
}

void expand_codes(std::string& text) {
  if (text.size() < 3 || text.find('<') == std::string::npos) return;
  replace_all(text, "<CR>", "<13>");
  for (int code = 1; code <= kHighestCode && text.find('<') != std::string::npos; ++code) {
    replace_all(text, "<" + std::to_string(code) + ">", std::string(1, char(code)));
  }
}

}  // namespace korvex::script
