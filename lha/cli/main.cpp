// unlha: the engine's command lines on the command line.
#include <cstdio>
int main() { std::puts("unlha: not built yet"); return 1; }
