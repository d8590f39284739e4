// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every program of the sanitizer build, the real formulon included: what
// LeakSanitizer is not to report in any run, besides the suppressions a test names itself.

// LeakSanitizer asks the program for these when it starts.
extern "C" const char* __lsan_default_suppressions() {
    // fontconfig 2.17 (Debian 14): the patterns of a configuration's <acceptfont> are
    // reported as leaked (609 bytes in 6 allocations, FcValueSave among them) when the
    // program ends while that configuration is current and without FcFini(), as programs
    // that use fontconfig through Qt end. The same configuration destroyed before it is made
    // current is not reported, nor with fontconfig 2.14 and 2.15 (Debian 12 and 13). Seen
    // with platform::UseOwnFontConfiguration()'s configuration and with a C program that does
    // only that. fontconfig has no frame pointers, so its frames name only the library.
    return "leak:libfontconfig.so\n";
}
