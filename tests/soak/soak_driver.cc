// The session soak: hundreds of sessions of the real program on a pseudo-terminal, each played
// from a seed. A session types a random mix of menu answers, lines of letters and digits,
// editing and other control keys, escape sequences, UTF-8 text, typed-ahead dialogues and
// Ctrl-C, and now and then sends SIGTERM, SIGINT or another signal that ends the program, stops
// and continues it, changes the window's size or hangs up. Whatever happens, the session must end
// by one of the program's defined ends with that end's exit code and output, within its bound; the
// terminal's modes must be as they were; "v_key.txt" and "v_cipher.txt" must each hold the whole
// old file or a whole new one of capitals only (the key owner-only); and no other file may be left
// behind.
//
//   soak_driver --first-seed=1 --sessions=300   seeds 1 to 300
//   soak_driver --seed=17                       one session again, with its actions listed
//
// A failing session prints its seed, the actions it took, and the screen at its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"

namespace e2e::vigenere {
namespace {

using posix_test::CurrentUmask;
using posix_test::Escaped;
using posix_test::kDefaultTimeout;
using posix_test::Milliseconds;
using posix_test::NamesIn;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::ScratchDirectory;
using posix_test::WriteFile;

using Clock = std::chrono::steady_clock;

std::uint64_t g_first_seed = 1;
int g_sessions = 20;
bool g_verbose = false;

// How long a session may take in all, and how long the program may take to end once it has
// been told to.
constexpr Milliseconds kSessionBound{30000};
constexpr Milliseconds kEndBound{2000};

const std::string kKeyFile = "v_key.txt";
const std::string kCipherFile = "v_cipher.txt";

// The exit codes of the program's ends.
constexpr int kOrderlyEnd = 0;
constexpr int kMalformedAnswer = 106;
constexpr int kHangUpEnd = 129;
constexpr int kTerminated = 143;
constexpr int kBreak = 255;

class Session {
 public:
  explicit Session(std::uint64_t seed) : seed_(seed), random_(seed) {}

  // Plays the session; empty when everything held, otherwise what did not.
  std::vector<std::string> Play();
  [[nodiscard]] std::string Report();
  [[nodiscard]] const ProgramEnd& end() const { return end_; }

 private:
  int Below(int bound) { return static_cast<int>(random_() % static_cast<std::uint64_t>(bound)); }
  bool OneIn(int chances) { return Below(chances) == 0; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }
  std::string Letters(int count, bool mixed);
  // Mostly Ctrl-A, which erases the line typed so far: noise typed at the menu would otherwise
  // end most sessions early as a malformed answer.
  std::string Tidy() { return OneIn(4) ? "" : "\x01"; }

  void Setup();
  // One random action; false once the program has ended.
  bool Act();
  void Type(std::string_view bytes, std::string_view what);
  void Signal(int signal_number, const char* name);
  void HangUp();
  // One of the other signals whose default would end the program: it must end with 128 + the
  // signal's number, the terminal's modes given back.
  void SendOtherEndingSignal();
  // Waits for the first menu prompt, which a narrow window breaks over several rows.
  bool PromptShown();
  // Lets `time` pass while reading the terminal; false when the program ended meanwhile.
  bool Pause(Milliseconds time);
  void Finish();
  void Check();
  void CheckFile(const std::string& name, const std::optional<std::string>& old,
                 const std::set<std::string>& shown, unsigned mode);
  void Problem(std::string text) { problems_.push_back(std::move(text)); }

  std::uint64_t seed_;
  std::mt19937_64 random_;
  ScratchDirectory directory_;
  std::optional<PtySession> session_;
  bool shell_job_ = false;
  std::optional<std::string> old_key_;
  std::optional<std::string> old_cipher_;
  std::vector<std::string> actions_;
  std::set<int> allowed_ends_ = {kOrderlyEnd, kMalformedAnswer};
  bool hung_up_ = false;
  bool ended_ = false;
  ProgramEnd end_;
  Clock::time_point started_;
  std::vector<std::string> problems_;
};

std::string Session::Letters(int count, bool mixed) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static constexpr char kOthers[] = "0123456789 .,;:!?-+$'\"()/\\@#%&*=_~`[]{}<>|^";
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (mixed && OneIn(4)) {
      text += kOthers[Below(sizeof kOthers - 1)];
    } else {
      text += kLetters[Below(mixed ? 52 : 26)];
    }
  }
  return text;
}

void Session::Setup() {
  struct Size {
    int columns;
    int rows;
    int screen_columns = 0;  // the emulator's own size where the window is too large for it
    int screen_rows = 0;
  };
  static constexpr Size kSizes[] = {{80, 25},
                                    {80, 25},
                                    {40, 10},
                                    {132, 43},
                                    {0, 0},
                                    {50, 5},
                                    {1, 1},
                                    {3, 2},
                                    {12, 4},
                                    {80, 1},
                                    {3000, 2000, 80, 25},
                                    {65535, 65535, 80, 25}};
  const Size size = Pick(kSizes);
  PtyOptions options = Options();
  options.columns = size.columns;
  options.rows = size.rows;
  options.screen_columns = size.screen_columns;
  options.screen_rows = size.screen_rows;
  static const char* const kLocales[] = {"C.UTF-8", "C.UTF-8", "C.UTF-8", "C"};
  options.locale = Pick(kLocales);
  shell_job_ = OneIn(3);
  options.as_shell_job = shell_job_;
  options.working_directory = directory_.path();

  // The files a previous run left, or none.
  if (!OneIn(3)) old_key_ = Letters(Below(40), false);
  if (!OneIn(3)) old_cipher_ = Letters(Below(40), false);
  if (old_key_) {
    WriteFile(directory_.PathOf(kKeyFile), *old_key_);
    chmod(directory_.PathOf(kKeyFile).c_str(), 0600);
  }
  if (old_cipher_) {
    WriteFile(directory_.PathOf(kCipherFile), *old_cipher_);
    chmod(directory_.PathOf(kCipherFile).c_str(), 0644);
  }
  std::ostringstream setup;
  setup << "window " << size.columns << "x" << size.rows << ", LC_ALL=" << options.locale
        << (shell_job_ ? ", as a shell job" : ", as the session leader") << ", old key "
        << (old_key_ ? "\"" + *old_key_ + "\"" : "none") << ", old ciphertext "
        << (old_cipher_ ? "\"" + *old_cipher_ + "\"" : "none");
  actions_.push_back(setup.str());
  started_ = Clock::now();
  session_.emplace(options);
}

void Session::Type(std::string_view bytes, std::string_view what) {
  actions_.push_back(std::string(what) + " \"" + Escaped(bytes) + "\"");
  session_->Send(bytes);
}

void Session::Signal(int signal_number, const char* name) {
  actions_.push_back(std::string("send ") + name);
  session_->Kill(signal_number);
}

void Session::SendOtherEndingSignal() {
  static const int kSignals[] = {SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,  SIGPROF,
                                 SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
  const int signal_number = OneIn(3) ? SIGRTMIN + Below(SIGRTMAX - SIGRTMIN + 1) : Pick(kSignals);
  allowed_ends_.insert(128 + signal_number);
  actions_.push_back("send signal " + std::to_string(signal_number) + " (" +
                     strsignal(signal_number) + ")");
  session_->Kill(signal_number);
}

void Session::HangUp() {
  actions_.push_back("hang up");
  session_->CloseMaster();
  hung_up_ = true;
  allowed_ends_.insert(kHangUpEnd);
}

bool Session::PromptShown() {
  const auto deadline = Clock::now() + kDefaultTimeout;
  while (Clock::now() < deadline) {
    std::string text;
    for (char byte : session_->TerminalBytes()) {
      if (byte != '\r' && byte != '\n') text += byte;
    }
    if (text.find(kPrompt) != std::string::npos) return true;
    if (session_->WaitExit(Milliseconds(5)).kind != ProgramEnd::Kind::kStillRunning) return false;
  }
  return false;
}

bool Session::Pause(Milliseconds time) {
  const ProgramEnd end = session_->WaitExit(time);
  if (end.kind == ProgramEnd::Kind::kStillRunning) return true;
  end_ = end;
  ended_ = true;
  return false;
}

bool Session::Act() {
  static const char* const kAnswers[] = {"1",   "2",   "3",     "4",  "0",  "5",
                                         "-1",  "7",   "65537", "$2", "+3", "0002",
                                         "1 9", "3 3", "5 2",   " 2", "$3", "-$FFFFFFFF"};
  static const char* const kMalformed[] = {"abc", "2x", "+", "$", "2147483648", "$G", "--1"};
  static const char* const kEditingKeys[] = {"\x7f", "\x08", "\x13", "\x01", "\x04", "\x06"};
  static const char* const kSequences[] = {"\x1b[A",
                                           "\x1b[B",
                                           "\x1b[C",
                                           "\x1b[D",
                                           "\x1bOP",
                                           "\x1bOQ",
                                           "\x1b[15~",
                                           "\x1b[[A",
                                           "\x1b[[E",
                                           "\x1b[1;5C",
                                           "\x1bx",
                                           "\x1b\x1b[A",
                                           "\x1b[2~",
                                           "\x1b[3~",
                                           "\x1b[200~",
                                           ("\x1b"
                                            "\xd0\xb6"),  // Alt+ж
                                           "\x1b[M !!",
                                           "\x1b\x1b"};
  static const char* const kUtf8[] = {"Привет", "ключ", "ЁЖЪ",      "═╬▒", "☺☻", "€",      "日本",
                                      "\xff",   "\xc3", "\x80\x80", "√∞",  "é",  "ж lemon"};

  const int choice = Below(1000);
  if (choice < 220) {
    // A command with the line it reads, as a user would answer it.
    switch (Below(3)) {
      case 0:
        Type("1\r" + Letters(Below(40), true) + "\r", "key generation");
        break;
      case 1:
        Type("2\r" + Letters(Below(60), true) + "\r", "encryption");
        break;
      default:
        Type("3\r", "decryption");
        break;
    }
  } else if (choice < 330) {
    Type(std::string(Pick(kAnswers)) + "\r", "menu answer");
  } else if (choice < 370) {
    // Several numbers on one line, taken one after another.
    std::string line;
    for (int i = Below(5); i >= 0; --i) {
      line += std::string(1 + Below(3), ' ');
      if (OneIn(2)) {
        line += std::to_string(static_cast<int>(random_() % 200000) - 100000);
      } else {
        line += std::string(OneIn(2) ? "+" : "") + (OneIn(2) ? "$" : "") +
                std::string(Below(3), '0') + std::to_string(Below(20));
      }
    }
    Type(line + "\r", "numbers");
  } else if (choice < 400) {
    Type(Letters(100 + Below(50), false) + "\r", "long line");
  } else if (choice < 460) {
    Type("\r", "Enter");
  } else if (choice < 510) {
    Type(Letters(1 + Below(10), true) + Tidy(), "characters");
  } else if (choice < 590) {
    std::string keys;
    for (int i = Below(4); i >= 0; --i) keys += Pick(kEditingKeys);
    Type(keys, "editing keys");
  } else if (choice < 640) {
    std::uint8_t code = static_cast<std::uint8_t>(Below(32));
    if (code == 3) code = 26;  // the interrupt key has a choice of its own
    Type(std::string(1, static_cast<char>(code)) + Tidy(), "control key");
  } else if (choice < 720) {
    Type(Pick(kSequences) + Tidy(), "escape sequence");
  } else if (choice < 750) {
    Type("\x1b", "lone Esc");
    if (!Pause(Milliseconds(60 + Below(30)))) return false;
  } else if (choice < 810) {
    Type(Pick(kUtf8) + Tidy(), "UTF-8 text");
  } else if (choice < 860) {
    // A whole dialogue typed ahead in one go: key, encryption and decryption.
    Type("1\r" + Letters(1 + Below(20), true) + "\r2\r" + Letters(Below(40), true) + "\r3\r",
         "typed-ahead dialogue");
  } else if (choice < 900) {
    // The moment a result file is written: a signal right behind the line that writes it.
    const bool key = OneIn(2);
    Type(std::string(key ? "1" : "2") + "\r" + Letters(1 + Below(30), true) + "\r",
         key ? "key line" : "plaintext line");
    if (!Pause(Milliseconds(Below(4)))) return false;
    if (OneIn(3)) {
      if (OneIn(3)) {
        HangUp();
      } else {
        allowed_ends_.insert(kTerminated);
        Signal(SIGTERM, "SIGTERM");
      }
    }
  } else if (choice < 910) {
    Type(std::string(Pick(kMalformed)) + "\r", "malformed answer");
  } else if (choice < 930) {
    session_->ResizeWindow(20 + Below(120), 3 + Below(50));
    actions_.push_back("resize the window");
  } else if (choice < 975) {
    // Any of the three stop signals, each taken as the others are.
    struct StopSignal {
      int number;
      const char* name;
    };
    static constexpr StopSignal kStopSignals[] = {
        {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"}, {SIGTTOU, "SIGTTOU"}};
    const StopSignal& stop = Pick(kStopSignals);
    if (!shell_job_) {
      // The session leader's group is orphaned: the stop is not carried out, and the program
      // takes the terminal back at once.
      Signal(stop.number, stop.name);
    } else {
      Signal(stop.number, stop.name);
      const ProgramEnd stopped = session_->WaitStopped(kEndBound);
      if (stopped.kind == ProgramEnd::Kind::kExited ||
          stopped.kind == ProgramEnd::Kind::kSignalled) {
        end_ = stopped;
        ended_ = true;
        return false;
      }
      if (stopped.kind != ProgramEnd::Kind::kStopped) {
        Problem(std::string(stop.name) +
                " did not stop the program within its bound: " + stopped.Describe());
      } else if (testing::AssertionResult modes = session_->ModesRestored(); !modes) {
        Problem(std::string("while stopped: ") + modes.message());
      }
      if (OneIn(4)) {
        allowed_ends_.insert(kTerminated);
        Signal(SIGTERM, "SIGTERM while stopped");
      }
      Signal(SIGCONT, "SIGCONT");
    }
  } else if (choice < 985) {
    allowed_ends_.insert(kBreak);
    Type("\x03", "Ctrl-C");
  } else if (choice < 990) {
    allowed_ends_.insert(kBreak);
    Signal(SIGINT, "SIGINT");
  } else if (choice < 993) {
    allowed_ends_.insert(kTerminated);
    Signal(SIGTERM, "SIGTERM");
  } else if (choice < 995) {
    SendOtherEndingSignal();
  } else {
    HangUp();
  }
  if (hung_up_) return false;
  return Pause(Milliseconds(Below(20)));
}

void Session::Finish() {
  if (!ended_ && !hung_up_) {
    // The session has had its say; it ends now by a way that is certain.
    switch (Below(5)) {
      case 0:
        allowed_ends_.insert(kBreak);
        Type("\x03", "end with Ctrl-C");
        break;
      case 1:
        allowed_ends_.insert(kTerminated);
        Signal(SIGTERM, "end with SIGTERM");
        break;
      case 2:
        allowed_ends_.insert(kBreak);
        Signal(SIGINT, "end with SIGINT");
        break;
      case 3:
        SendOtherEndingSignal();
        break;
      default:
        HangUp();
        break;
    }
  }
  if (!ended_) {
    end_ = session_->WaitExit(kEndBound);
    ended_ = end_.kind != ProgramEnd::Kind::kStillRunning;
    if (!ended_) {
      Problem("the program did not end within " + std::to_string(kEndBound.count()) +
              " ms of being told to");
    }
  }
}

// The capitals that follow each `label` in the bytes sent to the terminal: the keys and
// ciphertexts the program showed before writing them. The line ends that a narrow window's wrap
// puts anywhere, into the label too, are left out first.
std::set<std::string> ShownAfter(const std::string& bytes, const std::string& label) {
  std::string text;
  for (char byte : bytes) {
    if (byte != '\r' && byte != '\n') text += byte;
  }
  std::set<std::string> shown;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    std::size_t end = at + label.size();
    while (end < text.size() && text[end] >= 'A' && text[end] <= 'Z') ++end;
    shown.insert(text.substr(at + label.size(), end - at - label.size()));
  }
  return shown;
}

void Session::CheckFile(const std::string& name, const std::optional<std::string>& old,
                        const std::set<std::string>& shown, unsigned mode) {
  const std::string path = directory_.PathOf(name);
  const std::optional<std::string> now = ReadFile(path);
  if (!now) {
    if (old) Problem(name + " is gone");
    return;
  }
  if (now->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
    Problem(name + " holds more than capitals: \"" + Escaped(*now) + "\"");
  }
  // After a hang-up the last output may never have reached the terminal's other side, so a new
  // file need not have been seen on the screen; it must still be capitals only.
  if (now != old && !shown.contains(*now) && !hung_up_) {
    Problem(name + " holds \"" + *now + "\", neither the old file nor one the program showed");
  }
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && now != old && (status.st_mode & 0777) != mode) {
    std::ostringstream text;
    text << name << " has mode " << std::oct << (status.st_mode & 0777) << ", not " << mode;
    Problem(text.str());
  }
}

void Session::Check() {
  if (Clock::now() - started_ > kSessionBound) Problem("the session ran past its bound");
  if (!ended_) return;
  if (end_.kind != ProgramEnd::Kind::kExited) {
    Problem("the program did not exit: " + end_.Describe());
  } else if (!allowed_ends_.contains(end_.code)) {
    Problem("exit code " + std::to_string(end_.code) + " is no end this session could have had");
  }
  const std::string expected_output =
      end_.ExitedWith(kMalformedAnswer) ? kMalformedAnswerReport : std::string();
  if (session_->Stdout() != expected_output) {
    Problem("standard output was \"" + Escaped(session_->Stdout()) + "\"");
  }
  if (!session_->Stderr().empty()) {
    Problem("standard error was \"" + Escaped(session_->Stderr()) + "\"");
  }
  if (!hung_up_) {
    if (testing::AssertionResult modes = session_->ModesRestored(); !modes) {
      Problem(modes.message());
    }
  }

  const std::string& bytes = session_->TerminalBytes();
  CheckFile(kKeyFile, old_key_, ShownAfter(bytes, kKeyLabel), 0600);
  CheckFile(kCipherFile, old_cipher_, ShownAfter(bytes, kEncrypted), 0666 & ~CurrentUmask());
  for (const std::string& name : NamesIn(directory_.path())) {
    if (name != kKeyFile && name != kCipherFile) Problem("a file was left behind: " + name);
  }
}

std::vector<std::string> Session::Play() {
  Setup();
  if (!session_->started()) {
    Problem("the program did not start: " + session_->StartError());
    return problems_;
  }
  if (!PromptShown()) {
    Problem("no menu prompt within " + std::to_string(kDefaultTimeout.count()) + " ms: \"" +
            Escaped(session_->TerminalBytes()) + "\"");
  } else {
    for (int steps = 5 + Below(40); steps > 0 && Act(); --steps) {
    }
  }
  Finish();
  Check();
  return problems_;
}

std::string Session::Report() {
  std::ostringstream out;
  out << "seed " << seed_ << ": " << end_.Describe() << " after " << actions_.size() - 1
      << " actions\n";
  for (const std::string& action : actions_) out << "  " << action << "\n";
  for (const std::string& problem : problems_) out << "  PROBLEM: " << problem << "\n";
  if (!hung_up_) out << session_->ScreenPicture();
  out << "  replay: soak_driver --seed=" << seed_ << "\n";
  return out.str();
}

TEST(SoakTest, EverySessionEndsAsDefinedAndKeepsItsFilesWhole) {
  std::map<std::string, int> ends;
  int failed = 0;
  for (int i = 0; i < g_sessions; ++i) {
    const std::uint64_t seed = g_first_seed + static_cast<std::uint64_t>(i);
    Session session(seed);
    const std::vector<std::string> problems = session.Play();
    ++ends[session.end().Describe()];
    if (!problems.empty()) {
      ++failed;
      ADD_FAILURE() << session.Report();
    } else if (g_verbose) {
      std::printf("%s", session.Report().c_str());
    }
  }
  std::printf("soak: %d sessions from seed %llu, %d failed\n", g_sessions,
              static_cast<unsigned long long>(g_first_seed), failed);
  for (const auto& [end, count] : ends) std::printf("soak:   %4d %s\n", count, end.c_str());
}

}  // namespace
}  // namespace e2e::vigenere

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [&](std::string_view name) -> std::optional<std::string_view> {
      if (!argument.starts_with(name)) return std::nullopt;
      return argument.substr(name.size());
    };
    if (auto seed = value("--seed=")) {
      e2e::vigenere::g_first_seed = std::strtoull(std::string(*seed).c_str(), nullptr, 10);
      e2e::vigenere::g_sessions = 1;
      e2e::vigenere::g_verbose = true;
    } else if (auto first = value("--first-seed=")) {
      e2e::vigenere::g_first_seed = std::strtoull(std::string(*first).c_str(), nullptr, 10);
    } else if (auto count = value("--sessions=")) {
      e2e::vigenere::g_sessions = std::atoi(std::string(*count).c_str());
    } else if (argument == "--verbose") {
      e2e::vigenere::g_verbose = true;
    } else {
      std::fprintf(stderr, "usage: %s [--first-seed=N --sessions=M | --seed=N] [--verbose]\n",
                   argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
