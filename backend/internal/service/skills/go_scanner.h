#pragma once
// A scanner for Go source text with Go's tokens, automatic semicolons and
// error texts. It stops at its first error: later calls give Eof.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/service/skills/go_token.h"

namespace orbilune::service::skills::goexpr {

struct Token {
  Tok tok = Tok::Eof;
  uint32_t offset = 0;  // byte offset of the token's start
  std::string_view lit;  // the literal's text; "\n" for an automatic semicolon
};

// A problem found in the text, at a byte offset.
struct SyntaxError {
  uint32_t offset = 0;
  std::string message;
};

class GoScanner {
 public:
  explicit GoScanner(std::string_view src);

  Token scan();
  const std::optional<SyntaxError>& error() const { return error_; }
  // Records a problem unless one is already recorded.
  void fail(uint32_t offset, std::string message);
  // "line:column", both from 1, the column counted in bytes.
  std::string position(uint32_t offset) const;

 private:
  void next();
  void skipWhitespace();
  Tok scanNumber();
  bool scanEscape(char32_t quote);
  void scanRune(uint32_t start);
  void scanString(uint32_t start);
  void scanRawString(uint32_t start);
  // Skips a comment that starts at ch_ == '/'; false when it was not one.
  bool scanComment(bool& sawNewline);
  int digits(int base, int64_t* invalid);

  std::string_view src_;
  char32_t ch_ = 0;          // current character, or -1 (as char32_t(-1)) at the end
  uint32_t offset_ = 0;      // offset of ch_
  uint32_t rdOffset_ = 0;    // offset after ch_
  bool insertSemi_ = false;
  std::optional<SyntaxError> error_;
};

// Unicode letter and decimal digit tests of Go's identifiers.
bool isGoLetter(char32_t r);
bool isGoDigit(char32_t r);

}  // namespace orbilune::service::skills::goexpr
