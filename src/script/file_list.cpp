/*
 * Collects names by stepping one search record through find_first and find_next until a result
 * other than 1.
 */
#include "script/file_list.h"

namespace korvex::script {

std::vector<std::string> list_files(machine::Dos& dos, const std::string& pattern) {
  std::vector<std::string> names;
  machine::FindData search;
  for (int more = dos.find_first(search, pattern, 0); more == 1; more = dos.find_next(search)) {
    names.push_back(search.name);
  }
  return names;
}

}  // namespace korvex::script
