/*
 * Builds the closing sentence from a TransferEnd: the outcome, the finished files and, for
 * received files, their directory. Names, reason and directory pass through printable() before
 * they are joined.
 */
#include "summary.h"

#include "progress.h"

namespace korvex::dsz {
namespace {

std::string file_list(const std::vector<FileDone>& files) {
  std::string out;
  if (files.size() > 1) out = std::to_string(files.size()) + " files: ";
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += ", ";
    out += printable(files[i].name) + " (" + std::to_string(files[i].size) + " bytes)";
  }
  return out;
}

}  // namespace

std::string summary_line(const TransferEnd& end) {
  const std::string verb = end.send ? "Sent " : "Received ";
  std::string out;
  if (end.ok && !end.cancelled) {
    if (end.files.empty()) return end.send ? "Nothing sent" : "Nothing received";
    out = verb + file_list(end.files);
  } else {
    // Cancelling outranks ok and hides the reason. Files finished before a cancel or failure are
    // still listed, as in "Transfer cancelled; Sent A.ZIP (100 bytes)".
    out = end.cancelled ? "Transfer cancelled" : (end.send ? "Send failed" : "Receive failed");
    if (!end.cancelled && !end.reason.empty()) out += ": " + printable(end.reason);
    if (!end.files.empty()) out += "; " + verb + file_list(end.files);
  }
  if (!end.send && !end.files.empty() && !end.directory.empty())
    out += " in " + printable(end.directory);
  return out;
}

}  // namespace korvex::dsz
