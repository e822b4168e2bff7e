// The kavc process entry.
#include <cstdio>

int main() {
  std::fputs("kavc 0.13.0\n", stdout);
  return 0;
}
