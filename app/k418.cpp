// The program's entry: the application, its one window Form1, the message loop.
#include <memory>

#include "app/Form1Dialog.h"
#include "app/Unit1.h"
#include "platform/platform.h"
#include "platform/ui.h"

int main() {
  ui::Initialize();
  ui::SetTitle(form1::kCaption);
  auto form = std::make_unique<TForm1>(platform::ExecutablePath());
  Form1 = form.get();
  const int status = ui::Run(form->Window());
  Form1 = nullptr;
  return status;
}
