// Placeholder entry until the plug-in frame lands.
int main() { return 0; }
