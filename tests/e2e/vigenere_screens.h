// What the real program shows on a UTF-8 terminal (the texts of vigenere_texts.h), and how its
// tests start it.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/vigenere_texts.h"
#include "tests/support/posix/pty_session.h"

namespace e2e::vigenere {

// The program under test, on an 80 x 25 UTF-8 terminal.
inline posix_test::PtyOptions Options() {
  posix_test::PtyOptions options;
  options.command = {VIGENERE_BINARY};
  return options;
}

// Waits for the start screen: the banner, and the prompt on row 7 with the cursor behind it.
inline testing::AssertionResult AtFirstPrompt(posix_test::PtySession& session) {
  if (!session.started()) return testing::AssertionFailure() << session.StartError();
  return session.ExpectScreen(BannerAnd({kPrompt}), posix_test::CursorPosition{kPromptWidth, 7});
}

}  // namespace e2e::vigenere
