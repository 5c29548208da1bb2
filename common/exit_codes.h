// The exit codes of every k418 program, and their table as --help and
// README.md show it.
#pragma once

namespace k418 {

inline constexpr int kExitDone = 0;     // done; also nothing to process, --dry-run, --help, --version
inline constexpr int kExitRefused = 1;  // an input refused or unreadable, an output not written, out of memory
inline constexpr int kExitUsage = 2;    // the command line is wrong

inline constexpr char kExitCodesHelp[] =
    "Exit codes (the same for every k418 program):\n"
    "  0  done (also when there is nothing to process, after --dry-run, --help\n"
    "     and --version)\n"
    "  1  an input was refused (not what the program reads, damaged: the message\n"
    "     names the line; a folder, a device or a pipe) or could not be read, an\n"
    "     output could not be written, or memory ran out; nothing is ever written\n"
    "     half, and no input is lost\n"
    "  2  the command line is wrong (the message names the option)\n";

}  // namespace k418
