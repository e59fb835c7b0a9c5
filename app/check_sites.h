// Every place in the program that checks the pending input/output code after an operation,
// each with its own location for the run-time error report. The numbers are fixed here, so a
// report names the same place in every run and every build.
#pragma once

#include "textio/io_state.h"

namespace app::sites {

using textio::CheckSite;

// The menu (segment 1).
inline constexpr CheckSite kClearScreen{0x0001, 0x0010};
// One for each of the seven lines of the banner and the menu.
inline constexpr CheckSite kBannerLines[] = {{0x0001, 0x0020}, {0x0001, 0x0022}, {0x0001, 0x0024},
                                             {0x0001, 0x0026}, {0x0001, 0x0028}, {0x0001, 0x002A},
                                             {0x0001, 0x002C}};
inline constexpr CheckSite kMenuPrompt{0x0001, 0x0030};
inline constexpr CheckSite kMenuReadNumber{0x0001, 0x0040};
inline constexpr CheckSite kClosingText{0x0001, 0x0050};
inline constexpr CheckSite kClosingFirstSkipLine{0x0001, 0x0060};
inline constexpr CheckSite kClosingSecondSkipLine{0x0001, 0x0070};

// Key generation (segment 2).
inline constexpr CheckSite kKeyIntroduction{0x0002, 0x0010};
inline constexpr CheckSite kKeyPrompt{0x0002, 0x0020};
inline constexpr CheckSite kKeySkipLine{0x0002, 0x0030};
inline constexpr CheckSite kKeyReadLine{0x0002, 0x0040};
inline constexpr CheckSite kKeyShown{0x0002, 0x0050};
inline constexpr CheckSite kKeyFileCreate{0x0002, 0x0060};
inline constexpr CheckSite kKeyFileWrite{0x0002, 0x0070};
inline constexpr CheckSite kKeyFileClose{0x0002, 0x0080};
inline constexpr CheckSite kKeyStored{0x0002, 0x0090};

// Encryption (segment 3).
inline constexpr CheckSite kEncryptKeyMissing{0x0003, 0x0010};
inline constexpr CheckSite kEncryptKeyRead{0x0003, 0x0020};
inline constexpr CheckSite kEncryptKeyClose{0x0003, 0x0030};
inline constexpr CheckSite kEncryptKeyLoaded{0x0003, 0x0040};
inline constexpr CheckSite kPlaintextPrompt{0x0003, 0x0050};
inline constexpr CheckSite kPlaintextSkipLine{0x0003, 0x0060};
inline constexpr CheckSite kPlaintextRead{0x0003, 0x0070};
inline constexpr CheckSite kEncryptedHeading{0x0003, 0x0080};
inline constexpr CheckSite kCiphertextShown{0x0003, 0x0090};
inline constexpr CheckSite kCiphertextCreate{0x0003, 0x00A0};
inline constexpr CheckSite kCiphertextWrite{0x0003, 0x00B0};
inline constexpr CheckSite kCiphertextClose{0x0003, 0x00C0};
inline constexpr CheckSite kCiphertextStored{0x0003, 0x00D0};

// Decryption (segment 4).
inline constexpr CheckSite kDecryptKeyMissing{0x0004, 0x0010};
inline constexpr CheckSite kDecryptKeyRead{0x0004, 0x0020};
inline constexpr CheckSite kDecryptKeyClose{0x0004, 0x0030};
inline constexpr CheckSite kDecryptKeyLoaded{0x0004, 0x0040};
inline constexpr CheckSite kDecryptCiphertextMissing{0x0004, 0x0050};
inline constexpr CheckSite kDecryptCiphertextRead{0x0004, 0x0060};
inline constexpr CheckSite kDecryptCiphertextClose{0x0004, 0x0070};
inline constexpr CheckSite kDecryptCiphertextLoaded{0x0004, 0x0080};
inline constexpr CheckSite kDecryptedHeading{0x0004, 0x0090};
inline constexpr CheckSite kPlaintextShown{0x0004, 0x00A0};

}  // namespace app::sites
