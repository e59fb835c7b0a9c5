// BrowserTerminal: the console on a web page, an 80 x 25 terminal drawn by the page. Each
// hand-over becomes one UTF-8 string of VT bytes, written to the page's terminal in one call;
// the keys are the bytes the page's terminal sends for what is typed, decoded as on a UTF-8 VT
// terminal, with the Esc wait on the clock. The wait for a key gives the page back its thread
// until a key, the break or the Esc deadline comes, so an idle page uses no processor time.
#pragma once

#include <cstdint>
#include <string>

#include "host/terminal.h"
#include "host/vt/glyph_table.h"
#include "host/vt/key_decoder.h"
#include "host/vt/key_intake.h"
#include "host/vt/renderer.h"

namespace host {

class BrowserTerminal final : public Terminal {
 public:
  BrowserTerminal() = default;
  BrowserTerminal(const BrowserTerminal&) = delete;
  BrowserTerminal& operator=(const BrowserTerminal&) = delete;

  // The PC's screen, whatever the size of the window: the page scales its font instead.
  [[nodiscard]] ScreenSize Size() const override { return {80, 25}; }
  // The page draws the PC's light grey on black.
  [[nodiscard]] std::uint8_t TextAttribute() const override { return 0x07; }

  // The page's terminal cannot go away while the program runs: both always answer true.
  [[nodiscard]] bool Show(const ScreenUpdate& update) override;
  [[nodiscard]] bool Redraw(const ScreenImage& image) override;

  // Waits for the next key: kBreak while the page's break is raised (until TakeBreak), else
  // the keys of the bytes typed, in the order typed, each byte decoded at the moment the page
  // received it. A page never hangs up and never stops the program, so neither kHangUp nor
  // kRedraw ever comes.
  [[nodiscard]] KeyEvent ReadKey() override;

  [[nodiscard]] bool TakeBreak() override;

  // Drops the bytes the page holds and those in the intake.
  void DiscardPendingKeys() override;

 private:
  // Takes the page's oldest key event into the intake, with the time it was typed (a longer one
  // than the intake's room in parts); false when the page holds none.
  bool TakeKeyEvent();

  GlyphTable glyphs_ = GlyphTable::Utf8();
  VtRenderer renderer_{glyphs_};
  // The page's events carry the time they were typed, so a pause shows whatever the program did
  // meanwhile.
  VtKeyIntake<Utf8KeyDecoder> intake_{ArrivalTimes::kWhenTyped};
  // The bytes of one hand-over; kept between hand-overs so that its room is reused.
  std::string output_;
};

}  // namespace host
