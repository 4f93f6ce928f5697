// The rules of lsan.supp beside this file (which serves runs of the program
// under LeakSanitizer), for the Qt test programs: one test environment
// variable is all the test helper passes on.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
