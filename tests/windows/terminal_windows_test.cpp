// The console's key events as the answer editor's keys, as a table.
#include "runtime/terminal_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace tavrin {
namespace {

// Builds console key events by hand and passes them to keyOfConsoleEvent, so no console or
// keyboard is needed. One table holds events that must yield a key, the other those that must be
// turned down with false. An event lists whether the key is down, its virtual key, its character
// and the control key state.
constexpr unsigned long kCtrl = LEFT_CTRL_PRESSED;
// Windows reports the two Ctrl keys as separate bits, so a test of the left one alone would miss
// this.
constexpr unsigned long kRightCtrl = RIGHT_CTRL_PRESSED;

TEST(ConsoleKeys, EveryKeyEventAsTheEditorsKey) {
  // The byte is the code page's, not the Unicode value: U+00E4 must come out as 0x84. Control
  // characters have no common rule: with Ctrl, T (20) is ignored while A (1) is typed as byte 1.
  const struct {
    const char* what;
    ConsoleKeyEvent event;
    KeyKind kind;
    unsigned char byte;
  } kCases[] = {
      {"left", {true, VK_LEFT, 0, 0}, KeyKind::left, 0},
      {"right", {true, VK_RIGHT, 0, 0}, KeyKind::right, 0},
      {"Ctrl+Left", {true, VK_LEFT, 0, kCtrl}, KeyKind::wordLeft, 0},
      {"right Ctrl+Right", {true, VK_RIGHT, 0, kRightCtrl}, KeyKind::wordRight, 0},
      {"Home", {true, VK_HOME, 0, 0}, KeyKind::home, 0},
      {"End", {true, VK_END, 0, 0}, KeyKind::end, 0},
      {"Ctrl+End", {true, VK_END, 0, kCtrl}, KeyKind::deleteToEnd, 0},
      {"Insert", {true, VK_INSERT, 0, 0}, KeyKind::insert, 0},
      {"Delete", {true, VK_DELETE, 0, 0}, KeyKind::deleteKey, 0},
      {"Backspace", {true, VK_BACK, 8, 0}, KeyKind::backspace, 0},
      {"Tab", {true, VK_TAB, 9, 0}, KeyKind::tab, 0},
      {"Escape", {true, VK_ESCAPE, 27, 0}, KeyKind::escape, 0},
      {"Enter", {true, VK_RETURN, 13, 0}, KeyKind::enter, 0},
      {"Ctrl+C", {true, 'C', 3, kCtrl}, KeyKind::breakKey, 0},
      {"Ctrl+B", {true, 'B', 2, kCtrl}, KeyKind::wordLeft, 0},
      {"Ctrl+E", {true, 'E', 5, kCtrl}, KeyKind::deleteToEnd, 0},
      {"Ctrl+F", {true, 'F', 6, kCtrl}, KeyKind::wordRight, 0},
      {"Ctrl+K", {true, 'K', 11, kCtrl}, KeyKind::home, 0},
      {"Ctrl+N", {true, 'N', 14, kCtrl}, KeyKind::end, 0},
      {"Ctrl+R", {true, 'R', 18, kCtrl}, KeyKind::insert, 0},
      {"Ctrl+U", {true, 'U', 21, kCtrl}, KeyKind::escape, 0},
      {"Ctrl+T", {true, 'T', 20, kCtrl}, KeyKind::ignored, 0},
      {"Ctrl+A typed", {true, 'A', 1, kCtrl}, KeyKind::character, 1},
      {"a", {true, 'A', L'a', 0}, KeyKind::character, 'a'},
      {"blank", {true, VK_SPACE, L' ', 0}, KeyKind::character, ' '},
      {"ä", {true, 0xDE, L'\u00E4', 0}, KeyKind::character, 0x84},
      {"ö", {true, 0xC0, L'\u00F6', 0}, KeyKind::character, 0x94},
      {"Ü", {true, 0xBA, L'\u00DC', SHIFT_PRESSED}, KeyKind::character, 0x9A},
      {"ß", {true, 0xDB, L'\u00DF', 0}, KeyKind::character, 0xE1},
      {"€ lacks in the code page", {true, 'E', L'\u20AC', 0}, KeyKind::unknown, 0},
      {"F1", {true, VK_F1, 0, 0}, KeyKind::ignored, 0},
      {"Page Up", {true, VK_PRIOR, 0, 0}, KeyKind::ignored, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Key key;
    // Ignored and unknown keys still return true; only their kind sets them apart.
    ASSERT_TRUE(keyOfConsoleEvent(c.event, key));
    EXPECT_EQ(key.kind, c.kind);
    // For other kinds the 0 in the table is a filler, and the byte is left unchecked.
    if (c.kind == KeyKind::character) {
      EXPECT_EQ(key.byte, c.byte);
    }
  }
}

// Letting go of a key carries the same character as pressing it, so taking both would enter it
// twice. Shift, Ctrl, Alt and Caps Lock pressed alone give nothing either.
TEST(ConsoleKeys, EventsThatAreNoKey) {
  const ConsoleKeyEvent kNone[] = {
      {false, 'A', L'a', 0},      // let go
      {false, VK_RETURN, 13, 0},  // let go
      {true, VK_SHIFT, 0, SHIFT_PRESSED},
      {true, VK_CONTROL, 0, kCtrl},
      {true, VK_MENU, 0, LEFT_ALT_PRESSED},
      {true, VK_CAPITAL, 0, 0},
  };
  for (const ConsoleKeyEvent& event : kNone) {
    Key key;
    EXPECT_FALSE(keyOfConsoleEvent(event, key)) << event.virtualKey;
  }
}

}  // namespace
}  // namespace tavrin
