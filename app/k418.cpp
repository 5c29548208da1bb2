// The program's entry: the application, its one window Form1, the message loop.
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/Form1Dialog.h"
#include "app/Unit1.h"
#include "cmake/k418_version.h"
#include "platform/platform.h"
#include "platform/ui.h"

namespace {

// What --help prints around the back end's own section.
constexpr const char* kHelpDescription =
    "DESCRIPTION\n"
    "    An external command of a host CAD program. The host writes the user's selection\n"
    "    into JWC_TEMP.TXT in this program's folder and starts the program there. The\n"
    "    dialog asks for a maximum length in paper millimetres; on OK every selected\n"
    "    line's ends move to the nearest intersection of the line's extension with\n"
    "    another selected line, circle or arc within that length, and JWC_TEMP.TXT is\n"
    "    replaced by the reply for the host. Cancel leaves the file as it was.\n"
    "    With the check box under the notes ticked, an end meets only a line, circle\n"
    "    or arc drawn within the length of it, never a far line's extension.\n"
    "    The program reads no other argument and no environment variable.\n";
constexpr const char* kHelpFiles =
    "FILES\n"
    "    JWC_TEMP.TXT  beside the program: the host's selection, then the reply\n"
    "    NAME.dat      beside the program (NAME: the program's file name): the window's\n"
    "                  position, the last length and the check box (1 ticked, 0 not),\n"
    "                  four lines of UTF-8 text\n"
    "\n"
    "EXIT STATUS\n"
    "    0 when the window has closed.\n";

// --help or --version as the only argument, for a program with a console;
// false when the dialog is to run (the host passes no argument).
bool AnswerInfoOption(int argc, char** argv) {
  const ui::ProgramInfo program = ui::ThisProgram();
  if (program.name == nullptr || argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program.name, k418::kVersion);
    return true;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    std::printf("NAME\n    %s - %s\n\nSYNOPSIS\n    %s\n    %s --help | --version\n\n%s\n%s\n%s",
                program.name, program.summary, program.name, program.name, kHelpDescription,
                program.usage, kHelpFiles);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv)) return 0;
  ui::Initialize();
  ui::SetTitle(form1::kCaption);
  // The program's one window, alive until the message loop has ended.
  const auto Form1 = std::make_unique<TForm1>(platform::ExecutablePath());
  return ui::Run(Form1->Window());
}
