#include "app/menu.h"

#include <iterator>

#include "app/check_sites.h"
#include "app/messages.h"

namespace app {

void RunMenu(Io& io) {
  textio::Console& console = io.console;
  console.StartConsole();
  console.ClearScreen();
  console.Check(sites::kClearScreen);
  static_assert(std::size(messages::kBanner) == std::size(sites::kBannerLines));
  for (std::size_t i = 0; i < std::size(messages::kBanner); ++i) {
    console.WriteLine(messages::kBanner[i]);
    console.Check(sites::kBannerLines[i]);
  }

  // The menu's two variables keep the names the program has always given them.
  std::int16_t Choice = 0;
  bool Running = true;
  while (Running) {
    console.WriteText(messages::kMenuPrompt);
    console.Check(sites::kMenuPrompt);
    Choice = ChoiceOf(console.ReadNumber());
    console.Check(sites::kMenuReadNumber);
    switch (Choice) {
      case 1:
        GenerateKey(io);
        break;
      case 2:
        EncryptText(io);
        break;
      case 3:
        DecryptText(io);
        break;
      case 4:
        Running = false;
        break;
      default:
        break;  // Any other number is ignored: the prompt comes again.
    }
  }

  console.WriteText(messages::kClosing);
  console.Check(sites::kClosingText);
  // The first drops the rest of the line the 4 was typed on; the second waits for Enter.
  console.SkipLine();
  console.Check(sites::kClosingFirstSkipLine);
  console.SkipLine();
  console.Check(sites::kClosingSecondSkipLine);
  console.EndProgram(0);
}

}  // namespace app
