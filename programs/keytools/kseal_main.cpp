// kseal: not built yet.
#include <cstdio>

int main() {
  std::fputs("kseal is not available yet.\n", stderr);
  return 1;
}
