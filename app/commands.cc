#include "app/commands.h"

#include "app/check_sites.h"
#include "app/messages.h"
#include "cipher/letter_codes.h"
#include "textio/text_file.h"

namespace app {
namespace {

// Where one command checks its storing of a result file.
struct StoreSites {
  textio::CheckSite create, write, close;
};

// Writes `text` as the whole contents of the file `name`, readable as `permissions` says:
// create, write, close, each checked.
void StoreText(Io& io, textio::TextFile& file, const char* name, host::FilePermissions permissions,
               const StoreSites& at, const text::ShortText& text) {
  file.CreateForWriting(name, permissions);
  io.console.Check(at.create);
  file.WriteText(text);
  io.console.Check(at.write);
  file.CloseFile();
  io.console.Check(at.close);
}

// The leading text of a file that the guarded open has opened: read, close, each checked.
text::ShortText LoadText(Io& io, textio::TextFile& file, textio::CheckSite read_site,
                         textio::CheckSite close_site) {
  const text::ShortText line = file.ReadRestOfLine();
  io.console.Check(read_site);
  file.CloseFile();
  io.console.Check(close_site);
  return line;
}

// Where one command checks its loading of the key.
struct KeyLoadSites {
  textio::CheckSite missing, read, close, loaded;
};

// Loads the key file's letters as codes into `key` and says so. When the file does not open,
// for whatever reason, it says the key file is missing instead and gives false.
bool LoadKey(Io& io, textio::TextFile& file, const KeyLoadSites& at, cipher::CodeText& key) {
  textio::Console& console = io.console;
  if (file.OpenForReading(KeyFileName) != 0) {
    console.WriteLine(messages::kKeyFileMissing);
    console.Check(at.missing);
    return false;
  }
  key = cipher::LettersToCodes(LoadText(io, file, at.read, at.close));
  console.WriteLine(messages::kKeyLoaded);
  console.Check(at.loaded);
  return true;
}

}  // namespace

void GenerateKey(Io& io) {
  textio::Console& console = io.console;
  console.WriteLine(messages::kKeyIntroduction);
  console.Check(sites::kKeyIntroduction);
  console.WriteLine(messages::kKeyPrompt);
  console.Check(sites::kKeyPrompt);
  // The rest of the menu answer's line is dropped; the key is the next line typed.
  console.SkipLine();
  console.Check(sites::kKeySkipLine);
  text::ShortText key = console.ReadRestOfLine();
  console.Check(sites::kKeyReadLine);

  key = cipher::CodesToLetters(cipher::LettersToCodes(key));
  console.WriteLine(messages::kKeyLabel, key);
  console.Check(sites::kKeyShown);

  // The key is a secret: only its owner may read the file.
  textio::TextFile file(io.file_system, io.state);
  StoreText(io, file, KeyFileName, host::FilePermissions::kOwnerOnly,
            {sites::kKeyFileCreate, sites::kKeyFileWrite, sites::kKeyFileClose}, key);
  console.WriteLine(messages::kKeyStored);
  console.Check(sites::kKeyStored);
}

void EncryptText(Io& io) {
  textio::Console& console = io.console;
  textio::TextFile file(io.file_system, io.state);
  cipher::CodeText key;
  if (!LoadKey(io, file,
               {sites::kEncryptKeyMissing, sites::kEncryptKeyRead, sites::kEncryptKeyClose,
                sites::kEncryptKeyLoaded},
               key)) {
    return;
  }

  console.WriteLine(messages::kPlaintextPrompt);
  console.Check(sites::kPlaintextPrompt);
  console.SkipLine();
  console.Check(sites::kPlaintextSkipLine);
  text::ShortText text = console.ReadRestOfLine();
  console.Check(sites::kPlaintextRead);

  text = cipher::CodesToLetters(cipher::ApplyKeyStream(key, cipher::LettersToCodes(text)));
  console.WriteLine(messages::kEncrypted);
  console.Check(sites::kEncryptedHeading);
  console.WriteLine(text);
  console.Check(sites::kCiphertextShown);

  StoreText(io, file, CipherFileName, host::FilePermissions::kEveryone,
            {sites::kCiphertextCreate, sites::kCiphertextWrite, sites::kCiphertextClose}, text);
  console.WriteLine(messages::kCiphertextStored);
  console.Check(sites::kCiphertextStored);
}

void DecryptText(Io& io) {
  textio::Console& console = io.console;
  textio::TextFile file(io.file_system, io.state);
  cipher::CodeText key;
  if (!LoadKey(io, file,
               {sites::kDecryptKeyMissing, sites::kDecryptKeyRead, sites::kDecryptKeyClose,
                sites::kDecryptKeyLoaded},
               key)) {
    return;
  }

  if (file.OpenForReading(CipherFileName) != 0) {
    console.WriteLine(messages::kCiphertextFileMissing);
    console.Check(sites::kDecryptCiphertextMissing);
    return;
  }
  const text::ShortText line =
      LoadText(io, file, sites::kDecryptCiphertextRead, sites::kDecryptCiphertextClose);
  console.WriteLine(messages::kCiphertextLoaded);
  console.Check(sites::kDecryptCiphertextLoaded);

  const cipher::CodeText codes = cipher::LettersToCodes(line);
  key = cipher::InvertKey(key);
  const text::ShortText text = cipher::CodesToLetters(cipher::ApplyKeyStream(key, codes));
  console.WriteLine(messages::kDecrypted);
  console.Check(sites::kDecryptedHeading);
  console.WriteLine(text);
  console.Check(sites::kPlaintextShown);
}

}  // namespace app
