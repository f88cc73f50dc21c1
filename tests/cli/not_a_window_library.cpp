// A loadable library without the window entry point, for the tests of a
// window library that cannot serve.
extern "C" __attribute__((visibility("default"))) int qso_not_the_window_main() { return 0; }
