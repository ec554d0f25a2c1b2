#include <cstdio>
int main() { std::puts("gorvane"); return 0; }
