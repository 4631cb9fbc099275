// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of a start: a program linked with exactly the shared libraries
// the program names (start_floor.cmake links it), which prints a line and
// ends. Its time is the loader's and the C++ runtime's start for the same
// libraries.
#include <cstdio>

int main() {
  std::puts("floor");
  return 0;
}
