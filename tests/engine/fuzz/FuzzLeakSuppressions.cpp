// Fontconfig keeps its configuration for the life of the process on purpose; LeakSanitizer's check at
// exit reports it as a leak after every run of a harness that lays out text, which would end a clean
// fuzzing run with a false crash report. Leaks of our own code are still reported while fuzzing.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
