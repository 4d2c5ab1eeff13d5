// Carries a version block for the version reader's tests; does nothing.
int main() { return 0; }
