#include "app/menu.h"

#include "app/check_sites.h"
#include "app/messages.h"

namespace app {

void RunMenu(Io& io) {
  textio::Console& console = io.console;
  console.Start();
  console.ClearScreen();
  console.Check(sites::kClearScreen);
  for (const ShortText& line : messages::kBanner) {
    console.WriteLine(line);
    console.Check(sites::kBannerLine);
  }

  std::int16_t choice = 0;
  bool running = true;
  while (running) {
    console.WriteText(messages::kMenuPrompt);
    console.Check(sites::kMenuPrompt);
    choice = ChoiceOf(console.ReadNumber());
    console.Check(sites::kMenuReadNumber);
    switch (choice) {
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
        running = false;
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
