// keygen: not built yet.
#include <cstdio>

int main() {
  std::fputs("keygen is not available yet.\n", stderr);
  return 1;
}
