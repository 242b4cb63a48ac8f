// Placeholder entry so that the build has a probe from the start.
#ifdef _WIN32
int wmain() { return 2; }
#else
int main() { return 2; }
#endif
