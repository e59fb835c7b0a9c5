// session_bench: runs the real vigenere on a pseudo-terminal many times, beside the floor program
// on the same terminal in the same run, and prints how long the user waits for each: (a) from
// the start until the prompt is fully drawn, (b) from a key until its echo is on the screen,
// (c) a whole scripted session (key, encryption, decryption, exit). Every figure comes with its
// ratio to the floor, taken pair by pair. economy_bench counts what the same session costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/session_driver.h"
#include "tests/support/posix/pty_session.h"

const char* const bench::kToolName = "session_bench";

namespace bench {
namespace {

// The start and a key's echo should cost the user no more than this many times the floor.
constexpr double kGoalRatio = 1.2;

// (b) Key after key at the first prompt, each timed from its write to the terminal until its
// echo has arrived. The keys are letters, 2 ms apart as quick typing would be; every 40 keys a
// Ctrl-A erases the line again (vigenere echoes the erasure, the floor ignores the key).
std::vector<double> KeyToEcho(const Options& options, const Target& target, bool echoes_erase) {
  posix_test::PtySession session(SessionOptions(target.command));
  CheckStarted(session, target);
  std::size_t from = 0;
  if (!SpinForMarker(session, target.start_marker, from)) {
    Fail(target.name + ": no prompt. " + Describe(session));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<double> times;
  int on_line = 0;
  for (int k = 0; k < options.keys; ++k) {
    if (on_line == 40) {
      session.Send("\x01");
      const std::size_t wanted = session.TerminalBytes().size() +
                                 (echoes_erase ? 3 * static_cast<std::size_t>(on_line) : 0);
      if (!SpinUntil(session, [&](const std::string& bytes) { return bytes.size() >= wanted; })) {
        Fail(target.name + ": the line was not erased. " + Describe(session));
      }
      on_line = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const char letter = static_cast<char>('a' + k % 26);
    const std::size_t before = session.TerminalBytes().size();
    const auto sent = Clock::now();
    session.Send(std::string_view(&letter, 1));
    const auto echoed = SpinUntil(session, [&](const std::string& bytes) {
      return bytes.size() > before && bytes.find(letter, before) != std::string::npos;
    });
    if (!echoed) Fail(target.name + ": no echo of a key. " + Describe(session));
    times.push_back(Seconds(*echoed - sent).count());
    ++on_line;
  }
  return times;
}

// (c) The whole scripted session, from the start until the program has ended; each line is
// typed once the program waits for it.
double WholeSession(const Target& target) {
  const auto start = Clock::now();
  posix_test::PtySession session(SessionOptions(target.command));
  CheckStarted(session, target);
  std::size_t from = 0;
  if (!SpinForMarker(session, target.start_marker, from)) {
    Fail(target.name + ": no prompt. " + Describe(session));
  }
  for (std::size_t i = 0; i < std::size(kSession); ++i) {
    session.Send(kSession[i].keys);
    if (i + 1 < std::size(kSession) && !SpinForMarker(session, target.line_markers[i], from)) {
      Fail(target.name + ": line " + std::to_string(i + 1) + " was not answered. " +
           Describe(session));
    }
  }
  const posix_test::ProgramEnd end = session.WaitExit();
  const auto ended = Clock::now();
  if (!end.ExitedWith(0)) Fail(target.name + " " + end.Describe() + ". " + Describe(session));
  return Seconds(ended - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Figure {
  std::string name;
  std::vector<double> program;
  std::vector<double> floor;
  std::vector<double> ratios;

  void Add(double program_seconds, double floor_seconds) {
    program.push_back(program_seconds);
    floor.push_back(floor_seconds);
    ratios.push_back(program_seconds / floor_seconds);
  }
};

void PrintFigures(const std::vector<Figure>& figures) {
  std::printf("%-36s %12s %12s %7s %15s %8s\n", "figure (medians)", "vigenere", "floor", "ratio",
              "ratio p25-p75", "pairs");
  for (const Figure& figure : figures) {
    std::printf("%-36s %9.0f us %9.0f us %7.2f %7.2f - %5.2f %8zu\n", figure.name.c_str(),
                Median(figure.program) * 1e6, Median(figure.floor) * 1e6, Median(figure.ratios),
                Quantile(figure.ratios, 0.25), Quantile(figure.ratios, 0.75), figure.ratios.size());
  }
}

int RunTimings(const Options& options) {
  const Target vigenere = Vigenere(options);
  // A first run warms the caches and tells what the start screen is.
  std::string start_screen;
  StartToPrompt(vigenere, &start_screen);
  const Target floor_for_keys = Floor(options, start_screen, 0);
  const Target floor_for_session = Floor(options, start_screen, kSessionEnters);
  StartToPrompt(floor_for_keys);

  Figure start{"(a) start until the prompt is drawn", {}, {}, {}};
  Figure key{"(b) a key until its echo is shown", {}, {}, {}};
  Figure session{"(c) a whole scripted session", {}, {}, {}};
  // Each figure is measured in a block of its own, the two programs back to back in every pair
  // and taking turns at going first. A start is short, so it gets three pairs per run.
  // A variant of the floor (built otherwise, say) is timed in the same pairs, against the same
  // floor runs, to show what one difference of build costs a start.
  Target variant = floor_for_keys;
  variant.command[0] = options.floor_variant;
  Figure variant_start{"(a) start, the floor variant", {}, {}, {}};
  for (int pair = 0; pair < 3 * options.runs; ++pair) {
    const bool floor_first = pair % 2 == 1;
    double floor_start = floor_first ? StartToPrompt(floor_for_keys) : 0;
    const double program_start = StartToPrompt(vigenere);
    if (!floor_first) floor_start = StartToPrompt(floor_for_keys);
    start.Add(program_start, floor_start);
    if (!options.floor_variant.empty()) variant_start.Add(StartToPrompt(variant), floor_start);
  }
  for (int pair = 0; pair < options.runs; ++pair) {
    const std::vector<double> program_keys = KeyToEcho(options, vigenere, true);
    const std::vector<double> floor_keys = KeyToEcho(options, floor_for_keys, false);
    for (std::size_t i = 0; i < program_keys.size(); ++i) key.Add(program_keys[i], floor_keys[i]);
  }
  for (int pair = 0; pair < options.runs; ++pair) {
    const bool floor_first = pair % 2 == 1;
    double floor_session = floor_first ? WholeSession(floor_for_session) : 0;
    const double program_session = WholeSession(vigenere);
    if (!floor_first) floor_session = WholeSession(floor_for_session);
    session.Add(program_session, floor_session);
  }
  PrintFigures({start, key, session});
  const auto verdict = [](const Figure& figure) {
    return Median(figure.ratios) <= kGoalRatio ? "met" : "not met";
  };
  std::printf("goal: (a) and (b) within %.1f times the floor: (a) %s, (b) %s\n", kGoalRatio,
              verdict(start), verdict(key));
  if (!options.floor_variant.empty()) {
    std::printf(
        "the floor variant %s: start until the prompt is drawn %.0f us, ratio %.2f to the "
        "floor\n",
        options.floor_variant.c_str(), Median(variant_start.program) * 1e6,
        Median(variant_start.ratios));
  }
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const bench::Options options =
      bench::ParseOptions(argc, argv,
                          "session_bench --program PATH --floor PATH [--runs N] [--keys N]\n"
                          "                     [--floor-variant PATH]");
  return bench::RunTimings(options);
}
