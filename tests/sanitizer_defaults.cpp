// Linked into every test binary of a sanitized build, so a plain `ctest` in that build directory
// runs with the same options as scripts/test, without any environment set up by hand.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=1"; }

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// Leaks inside system libraries we do not own: fontconfig's cache, Qt's and glib's one-time
// globals, the D-Bus connection.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n"
         "leak:libQt6\n"
         "leak:libdbus\n"
         "leak:libglib\n";
}
}
