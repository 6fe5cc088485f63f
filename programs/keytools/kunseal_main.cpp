// kunseal: not built yet.
#include <cstdio>

int main() {
  std::fputs("kunseal is not available yet.\n", stderr);
  return 1;
}
