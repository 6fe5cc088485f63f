// qz7: not built yet.
#include <cstdio>

int main() {
  std::fputs("qz7 is not available yet.\n", stderr);
  return 1;
}
