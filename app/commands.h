// The three jobs of the menu. Each owns its working texts and at most one open file for the
// length of one call; nothing of a command survives it but the file it wrote.
#pragma once

#include "host/file_system.h"
#include "textio/console.h"
#include "textio/io_state.h"

namespace app {

// What a command works with: the console, and the file system that it opens its one file
// record on, sharing the console's pending code.
struct Io {
  textio::Console& console;
  host::FileSystem& file_system;
  textio::IoState& state;
};

inline constexpr char KeyFileName[] = "v_key.txt";
inline constexpr char CipherFileName[] = "v_cipher.txt";

// Menu answer 1: reads a key line, shows its letters as capitals and stores them in the key
// file.
void GenerateKey(Io& io);
// Menu answer 2: encrypts a typed line with the stored key and stores the ciphertext.
void EncryptText(Io& io);
// Menu answer 3: decrypts the stored ciphertext with the stored key and shows the letters.
void DecryptText(Io& io);

}  // namespace app
