/*
 * Splits Go source text into tokens, one for each call of scan(). The scanner holds one rune of
 * lookahead: ch_ is the current rune, offset_ its byte position and rdOffset_ the position after
 * it, and next() moves all three. scan() skips blanks, chooses by the first rune and leaves
 * numbers, quoted text and comments to helpers that advance the same cursor, then cuts the literal
 * out of src_ between its start and offset_. insertSemi_ carries over from one token to the next
 * whether a line end there becomes a semicolon. Problems go through fail(), which keeps the first
 * one, and from then on scan() answers Eof.
 */
#include "internal/service/skills/go_scanner.h"

#include <utf8proc.h>

#include <cstdio>

#include "pkg/platform/utf8.h"

namespace orbilune::service::skills::goexpr {

namespace {

// Larger than any Unicode code point, so the end of the text cannot be confused with a NUL byte or
// any other rune in it.
constexpr char32_t kEnd = static_cast<char32_t>(-1);
constexpr char32_t kBom = 0xFEFF;

bool isDecimal(char32_t c) { return c >= '0' && c <= '9'; }
bool isHex(char32_t c) { return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Sets bit 0x20, so 'X' (0x58) becomes 'x' (0x78). Other characters change too, but none of them
// lands in 'a' to 'z', so comparing the result with letters is exact.
char32_t lower(char32_t c) { return c | 0x20; }  // only for ASCII letters

// ASCII is settled without a Unicode lookup. kEnd is also above 0x80 and must be ruled out before
// the lookup, as it is no code point.
bool isLetter(char32_t c) {
  return (lower(c) >= 'a' && lower(c) <= 'z') || c == '_' || (c >= 0x80 && c != kEnd && isGoLetter(c));
}
bool isDigit(char32_t c) { return isDecimal(c) || (c >= 0x80 && c != kEnd && isGoDigit(c)); }

// Gives 16 for anything that is not a hex digit, kEnd included. That is at least as large as each
// base scanEscape uses, so its one test d >= base also catches non-digits.
int digitVal(char32_t c) {
  if (isDecimal(c)) return static_cast<int>(c - '0');
  if (lower(c) >= 'a' && lower(c) <= 'f') return static_cast<int>(lower(c) - 'a' + 10);
  return 16;
}

// Letters, marks, numbers, punctuation and symbols count as printable. Of the spaces only U+0020
// does; controls and unassigned code points do not.
bool isPrint(char32_t r) {
  if (r == ' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS: case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF: case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO: return true;
    default: return false;
  }
}

// "U+" and at least four hex digits, then the rune in single quotes when it
// is printable: "U+0041 'A'", "U+0000".
std::string describeRune(char32_t r) {
  // Room for "U+", the eight hex digits a 32-bit value can need, and the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(r));
  std::string out = buf;
  if (isPrint(r)) {
    out += " '";
    platform::appendRune(out, r);
    out += '\'';
  }
  return out;
}

// A rune in single quotes inside an error text (only ASCII letters reach it
// here, so nothing needs escaping).
std::string quoteRune(char32_t r) {
  std::string out = "'";
  platform::appendRune(out, r);
  out += '\'';
  return out;
}

// The prefix is the one scanNumber settled on: '0' stands for a bare leading zero, and 0 for no
// prefix, which falls to the decimal default.
const char* litName(char prefix) {
  switch (prefix) {
    case 'x': return "hexadecimal literal";
    case 'o': case '0': return "octal literal";
    case 'b': return "binary literal";
    default: return "decimal literal";
  }
}

// The offset of the first misplaced '_' in a number literal, or -1.
int64_t invalidSeparator(std::string_view x) {
  // d holds the class of the character before: '0' for a digit, '_' for a separator, '.' for
  // anything else. A '_' is well placed when a digit comes before and after it. In "1__0" the
  // second '_' sees p == '_' and offset 2 is returned.
  char x1 = ' ';
  char d = '.';
  size_t i = 0;
  if (x.size() >= 2 && x[0] == '0') {
    x1 = static_cast<char>(x[1] | 0x20);
    if (x1 == 'x' || x1 == 'o' || x1 == 'b') {
      // The base prefix counts as a digit, so "0x_1" is accepted.
      d = '0';
      i = 2;
    }
  }
  for (; i < x.size(); ++i) {
    const char p = d;
    d = x[i];
    if (d == '_') {
      if (p != '0') return static_cast<int64_t>(i);
    } else if (isDecimal(static_cast<unsigned char>(d)) || (x1 == 'x' && isHex(static_cast<unsigned char>(d)))) {
      d = '0';
    } else {
      // The separator before this character has no digit after it: "1_.5" gives 1, the offset of
      // the '_'.
      if (p == '_') return static_cast<int64_t>(i) - 1;
      d = '.';
    }
  }
  // A separator at the very end has no digit after it either.
  if (d == '_') return static_cast<int64_t>(x.size()) - 1;
  return -1;
}

// Matches whole words, case included; whatever is not in the table is an identifier.
Tok keyword(std::string_view s) {
  static constexpr std::pair<std::string_view, Tok> kKeywords[] = {
      {"break", Tok::Break},   {"case", Tok::Case},       {"chan", Tok::Chan},
      {"const", Tok::Const},   {"continue", Tok::Continue}, {"default", Tok::Default},
      {"defer", Tok::Defer},   {"else", Tok::Else},       {"fallthrough", Tok::Fallthrough},
      {"for", Tok::For},       {"func", Tok::Func},       {"go", Tok::Go},
      {"goto", Tok::Goto},     {"if", Tok::If},           {"import", Tok::Import},
      {"interface", Tok::Interface}, {"map", Tok::Map},   {"package", Tok::Package},
      {"range", Tok::Range},   {"return", Tok::Return},   {"select", Tok::Select},
      {"struct", Tok::Struct}, {"switch", Tok::Switch},   {"type", Tok::Type},
      {"var", Tok::Var},
  };
  for (const auto& [word, tok] : kKeywords) {
    if (word == s) return tok;
  }
  return Tok::Ident;
}

}  // namespace

bool isGoLetter(char32_t r) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
  }
}

bool isGoDigit(char32_t r) { return utf8proc_category(static_cast<utf8proc_int32_t>(r)) == UTF8PROC_CATEGORY_ND; }

// The first next() loads ch_, which scan() expects to be set. A byte order mark is dropped at
// offset 0 alone; next() reports one found later.
GoScanner::GoScanner(std::string_view src) : src_(src) {
  next();
  if (ch_ == kBom) next();
}

void GoScanner::fail(uint32_t offset, std::string message) {
  // Helpers carry on after a problem and may report more, so the earliest report has to win.
  if (!error_) error_ = SyntaxError{offset, std::move(message)};
}

std::string GoScanner::position(uint32_t offset) const {
  // Counts the newlines before offset. In "a\nbc", offset 3 follows the newline at 1, so lineStart
  // is 2 and the result is "2:2".
  uint32_t line = 1, lineStart = 0;
  for (uint32_t i = 0; i < offset && i < src_.size(); ++i) {
    if (src_[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

// Errors found here concern the rune being loaded, which is one ahead of what the caller has just
// consumed. At the end offset_ becomes the text's size, so a slice up to offset_ includes the last
// byte, and further calls change nothing.
void GoScanner::next() {
  if (rdOffset_ < src_.size()) {
    offset_ = rdOffset_;
    char32_t r = static_cast<unsigned char>(src_[rdOffset_]);
    uint32_t w = 1;
    if (r == 0) {
      fail(offset_, "illegal character NUL");
    } else if (r >= 0x80) {
      const platform::DecodedRune d = platform::decodeRune(src_.substr(rdOffset_));
      r = d.rune;
      w = static_cast<uint32_t>(d.width);
      if (!d.valid) {
        fail(offset_, "illegal UTF-8 encoding");
      } else if (r == kBom && offset_ > 0) {
        fail(offset_, "illegal byte order mark");
      }
    }
    rdOffset_ += w;
    ch_ = r;
  } else {
    offset_ = static_cast<uint32_t>(src_.size());
    ch_ = kEnd;
  }
}

void GoScanner::skipWhitespace() {
  while (ch_ == ' ' || ch_ == '\t' || (ch_ == '\n' && !insertSemi_) || ch_ == '\r') next();
}

// Returns a bit set: 1 when a digit was seen, 2 when a '_' was. For bases up to 10 it consumes
// every decimal digit, even one too large for the base, and notes the first such offset in
// invalid. The caller decides later whether that matters, since "08" is wrong but "08.5" is a
// valid float.
int GoScanner::digits(int base, int64_t* invalid) {
  int digsep = 0;
  if (base <= 10) {
    // The first character past the base's digits: for base 2 it is '2', so "0b12" sets invalid to
    // 3. For base 10 it is ':', which no decimal digit reaches.
    const char32_t max = static_cast<char32_t>('0' + base);
    while (isDecimal(ch_) || ch_ == '_') {
      int ds = 1;
      if (ch_ == '_') {
        ds = 2;
      } else if (ch_ >= max && invalid && *invalid < 0) {
        *invalid = offset_;
      }
      digsep |= ds;
      next();
    }
  } else {
    while (isHex(ch_) || ch_ == '_') {
      digsep |= ch_ == '_' ? 2 : 1;
      next();
    }
  }
  return digsep;
}

// Needs ch_ to be a digit, or a '.' with a digit after it. Reads prefix, digits, fraction,
// exponent and 'i' in that order, and tok moves from Int to Float or Imag as parts appear. Checks
// that depend on the final kind wait until the end.
Tok GoScanner::scanNumber() {
  const uint32_t start = offset_;
  Tok tok = Tok::Illegal;
  int base = 10;
  char prefix = 0;
  int digsep = 0;
  int64_t invalid = -1;

  if (ch_ != '.') {
    tok = Tok::Int;
    if (ch_ == '0') {
      next();
      switch (lower(ch_)) {
        case 'x': next(); base = 16; prefix = 'x'; break;
        case 'o': next(); base = 8; prefix = 'o'; break;
        case 'b': next(); base = 2; prefix = 'b'; break;
        // The zero is already consumed, so its digit bit is set by hand; without it a plain "0"
        // would be reported as having no digits.
        default: base = 8; prefix = '0'; digsep = 1;  // the leading 0 is a digit
      }
    }
    digsep |= digits(base, &invalid);
  }
  if (ch_ == '.') {
    tok = Tok::Float;
    // A bare leading zero is let through, as "01.5" is a decimal float.
    if (prefix == 'o' || prefix == 'b') fail(offset_, std::string("invalid radix point in ") + litName(prefix));
    next();
    digsep |= digits(base, &invalid);
  }
  // Catches a prefix with nothing behind it, such as "0x".
  if ((digsep & 1) == 0) fail(offset_, std::string(litName(prefix)) + " has no digits");

  // An 'e' in a hexadecimal literal does not get here, because digits() has taken it as a digit:
  // "0x1e3" is an integer.
  if (const char32_t e = lower(ch_); e == 'e' || e == 'p') {
    if (e == 'e' && prefix != 0 && prefix != '0') {
      fail(offset_, quoteRune(ch_) + " exponent requires decimal mantissa");
    } else if (e == 'p' && prefix != 'x') {
      fail(offset_, quoteRune(ch_) + " exponent requires hexadecimal mantissa");
    }
    next();
    tok = Tok::Float;
    if (ch_ == '+' || ch_ == '-') next();
    // Exponent digits are decimal in hexadecimal floats too, so no digit can be out of range and
    // no invalid offset is asked for.
    const int ds = digits(10, nullptr);
    digsep |= ds;
    if ((ds & 1) == 0) fail(offset_, "exponent has no digits");
  } else if (prefix == 'x' && tok == Tok::Float) {
    // "0x1.8" ends here, while "0x1.8p1" took the branch above.
    fail(offset_, "hexadecimal mantissa requires a 'p' exponent");
  }

  // Turning Int into Imag also exempts the literal from the digit check below, so "08i" is
  // accepted where "08" is not.
  if (ch_ == 'i') {
    tok = Tok::Imag;
    next();
  }

  const std::string_view lit = src_.substr(start, offset_ - start);
  if (tok == Tok::Int && invalid >= 0) {
    fail(static_cast<uint32_t>(invalid),
         "invalid digit " + quoteRune(static_cast<unsigned char>(src_[invalid])) + " in " + litName(prefix));
  }
  if (digsep & 2) {
    // invalidSeparator counts from the literal's start, so start is added to get an offset in the
    // source.
    if (const int64_t i = invalidSeparator(lit); i >= 0) {
      fail(start + static_cast<uint32_t>(i), "'_' must separate successive digits");
    }
  }
  return tok;
}

// Expects ch_ to be the character after the backslash. Returns false once it has reported a
// problem, leaving the offending character unconsumed so that the caller's loop still sees a
// closing quote or line end.
bool GoScanner::scanEscape(char32_t quote) {
  const uint32_t start = offset_;
  int n = 0;
  uint32_t base = 0, max = 0;
  switch (ch_) {
    case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v': case '\\':
      next();
      return true;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      // The first octal digit is itself part of the value and is not skipped, unlike the letters
      // x, u and U below. Three digits can exceed a byte: \377 is 255 and passes, \400 is 256 and
      // fails the check at the end.
      n = 3; base = 8; max = 255;
      break;
    case 'x': next(); n = 2; base = 16; max = 255; break;
    case 'u': next(); n = 4; base = 16; max = 0x10FFFF; break;
    case 'U': next(); n = 8; base = 16; max = 0x10FFFF; break;
    default:
      if (ch_ == quote) {
        next();
        return true;
      }
      fail(start, ch_ == kEnd ? "escape sequence not terminated" : "unknown escape sequence");
      return false;
  }
  uint32_t x = 0;
  for (; n > 0; --n) {
    const uint32_t d = static_cast<uint32_t>(digitVal(ch_));
    if (d >= base) {
      fail(offset_, ch_ == kEnd ? "escape sequence not terminated"
                                : "illegal character " + describeRune(ch_) + " in escape sequence");
      return false;
    }
    // Cannot overflow: the longest form has eight hex digits, which fill exactly 32 bits.
    x = x * base + d;
    next();
  }
  // The range 0xD800 to 0xDFFF holds the UTF-16 surrogates, which are not characters in their own
  // right.
  if (x > max || (x >= 0xD800 && x < 0xE000)) {
    fail(start, "escape sequence is invalid Unicode code point");
    return false;
  }
  return true;
}

// Runs after the opening quote is consumed. n counts characters, with an escape as one, and must
// end at 1: '' gives 0 and 'ab' gives 2.
void GoScanner::scanRune(uint32_t start) {
  bool valid = true;
  int n = 0;
  for (;;) {
    const char32_t ch = ch_;
    // The newline is not consumed.
    if (ch == '\n' || ch == kEnd) {
      if (valid) {
        fail(start, "rune literal not terminated");
        valid = false;
      }
      break;
    }
    next();
    if (ch == '\'') break;
    ++n;
    if (ch == '\\' && !scanEscape('\'')) valid = false;
  }
  if (valid && n != 1) fail(start, "illegal rune literal");
}

void GoScanner::scanString(uint32_t start) {
  for (;;) {
    const char32_t ch = ch_;
    if (ch == '\n' || ch == kEnd) {
      fail(start, "string literal not terminated");
      break;
    }
    next();
    if (ch == '"') break;
    // The escape must be consumed here, or the quote in \" would end the string. A bad escape is
    // already recorded, so the result is not needed.
    if (ch == '\\') scanEscape('"');
  }
}

// Backslashes and newlines are ordinary characters here; a backquote or the end of the text stops
// the loop.
void GoScanner::scanRawString(uint32_t start) {
  for (;;) {
    const char32_t ch = ch_;
    if (ch == kEnd) {
      fail(start, "raw string literal not terminated");
      break;
    }
    next();
    if (ch == '`') break;
  }
}

bool GoScanner::scanComment(bool& sawNewline) {
  // ch_ is the character after the first '/'.
  const uint32_t start = offset_ - 1;
  if (ch_ == '/') {
    while (ch_ != '\n' && ch_ != kEnd) next();
    // The newline stays in ch_, so scan() can still turn it into a semicolon.
    return true;
  }
  // Nothing is consumed, so scan() can go on to tell '/' from '/='.
  if (ch_ != '*') return false;
  next();
  while (ch_ != kEnd) {
    const char32_t ch = ch_;
    if (ch == '\n') sawNewline = true;
    next();
    if (ch == '*' && ch_ == '/') {
      next();
      return true;
    }
  }
  fail(start, "comment not terminated");
  return true;
}

Token GoScanner::scan() {
  for (;;) {
    // Checked on each pass, so an error met inside a skipped comment also ends the scan.
    if (error_) return Token{Tok::Eof, offset_, {}};
    skipWhitespace();
    const uint32_t start = offset_;
    bool insertSemi = false;
    Token t{Tok::Illegal, start, {}};
    const char32_t ch = ch_;

    if (isLetter(ch)) {
      while (isLetter(ch_) || isDigit(ch_)) next();
      t.lit = src_.substr(start, offset_ - start);
      // No keyword has one letter, so such names skip the table.
      t.tok = t.lit.size() > 1 ? keyword(t.lit) : Tok::Ident;
      insertSemi = t.tok == Tok::Ident || t.tok == Tok::Break || t.tok == Tok::Continue ||
                   t.tok == Tok::Fallthrough || t.tok == Tok::Return;
    } else if (isDecimal(ch) || (ch == '.' && rdOffset_ < src_.size() && isDecimal(static_cast<unsigned char>(src_[rdOffset_])))) {
      insertSemi = true;
      t.tok = scanNumber();
      t.lit = src_.substr(start, offset_ - start);
    } else {
      // From here ch is the character being scanned and ch_ the one after it, which the helpers
      // below test to take the longest operator.
      next();
      auto sw2 = [&](Tok t0, Tok t1) {
        if (ch_ == '=') {
          next();
          return t1;
        }
        return t0;
      };
      auto sw3 = [&](Tok t0, Tok t1, char32_t c2, Tok t2) {
        if (ch_ == '=') {
          next();
          return t1;
        }
        if (ch_ == c2) {
          next();
          return t2;
        }
        return t0;
      };
      // For shifts: '<' can become '<=', '<<' or '<<='.
      auto sw4 = [&](Tok t0, Tok t1, char32_t c2, Tok t2, Tok t3) {
        if (ch_ == '=') {
          next();
          return t1;
        }
        if (ch_ == c2) {
          next();
          if (ch_ == '=') {
            next();
            return t3;
          }
          return t2;
        }
        return t0;
      };
      switch (ch) {
        case kEnd:
          if (insertSemi_) {
            // Cleared so that the next call gives Eof instead of another semicolon.
            insertSemi_ = false;
            return Token{Tok::Semicolon, start, "\n"};
          }
          t.tok = Tok::Eof;
          break;
        case '\n':
          // skipWhitespace leaves a newline in place just when a semicolon is due. Clearing the
          // flag makes the following newlines plain blanks.
          insertSemi_ = false;
          return Token{Tok::Semicolon, start, "\n"};
        case '"':
          insertSemi = true;
          t.tok = Tok::String;
          scanString(start);
          t.lit = src_.substr(start, offset_ - start);
          break;
        case '\'':
          insertSemi = true;
          t.tok = Tok::Char;
          scanRune(start);
          t.lit = src_.substr(start, offset_ - start);
          break;
        case '`':
          insertSemi = true;
          t.tok = Tok::String;
          scanRawString(start);
          t.lit = src_.substr(start, offset_ - start);
          break;
        case ':': t.tok = sw2(Tok::Colon, Tok::Define); break;
        case '.':
          t.tok = Tok::Period;
          // Both further dots must be there before any is taken, so ".." gives two Period tokens.
          if (ch_ == '.' && rdOffset_ < src_.size() && src_[rdOffset_] == '.') {
            next();
            next();
            t.tok = Tok::Ellipsis;
          }
          break;
        case ',': t.tok = Tok::Comma; break;
        case ';': t.tok = Tok::Semicolon; t.lit = ";"; break;
        case '(': t.tok = Tok::LParen; break;
        case ')': insertSemi = true; t.tok = Tok::RParen; break;
        case '[': t.tok = Tok::LBrack; break;
        case ']': insertSemi = true; t.tok = Tok::RBrack; break;
        case '{': t.tok = Tok::LBrace; break;
        case '}': insertSemi = true; t.tok = Tok::RBrace; break;
        case '+':
          t.tok = sw3(Tok::Add, Tok::AddAssign, '+', Tok::Inc);
          insertSemi = t.tok == Tok::Inc;
          break;
        case '-':
          t.tok = sw3(Tok::Sub, Tok::SubAssign, '-', Tok::Dec);
          insertSemi = t.tok == Tok::Dec;
          break;
        case '*': t.tok = sw2(Tok::Mul, Tok::MulAssign); break;
        case '/': {
          bool sawNewline = false;
          if (scanComment(sawNewline)) {
            // A comment that spans lines ends the line like a newline does.
            if (insertSemi_ && sawNewline) {
              insertSemi_ = false;
              if (error_) return Token{Tok::Eof, offset_, {}};
              return Token{Tok::Semicolon, start, "\n"};
            }
            // insertSemi_ is left as it was, so in "a // note" the line end still gives a
            // semicolon.
            continue;
          }
          t.tok = sw2(Tok::Quo, Tok::QuoAssign);
          break;
        }
        case '%': t.tok = sw2(Tok::Rem, Tok::RemAssign); break;
        case '^': t.tok = sw2(Tok::Xor, Tok::XorAssign); break;
        case '<':
          // Comes before the other '<' forms, so "x<-1" scans as x, Arrow, 1.
          if (ch_ == '-') {
            next();
            t.tok = Tok::Arrow;
          } else {
            t.tok = sw4(Tok::Lss, Tok::Leq, '<', Tok::Shl, Tok::ShlAssign);
          }
          break;
        case '>': t.tok = sw4(Tok::Gtr, Tok::Geq, '>', Tok::Shr, Tok::ShrAssign); break;
        case '=': t.tok = sw2(Tok::Assign, Tok::Eql); break;
        case '!': t.tok = sw2(Tok::Not, Tok::Neq); break;
        case '&':
          if (ch_ == '^') {
            next();
            t.tok = sw2(Tok::AndNot, Tok::AndNotAssign);
          } else {
            t.tok = sw3(Tok::And, Tok::AndAssign, '&', Tok::LAnd);
          }
          break;
        case '|': t.tok = sw3(Tok::Or, Tok::OrAssign, '|', Tok::LOr); break;
        case '~': t.tok = Tok::Tilde; break;
        default:
          // next() has already reported a byte order mark when it loaded it.
          if (ch != kBom) {
            if (ch == 0x201C || ch == 0x201D) {
              std::string msg = "curly quotation mark '";
              platform::appendRune(msg, ch);
              msg += "' (use neutral '\"')";
              fail(start, std::move(msg));
            } else {
              fail(start, "illegal character " + describeRune(ch));
            }
          }
          insertSemi = insertSemi_;
          t.tok = Tok::Illegal;
          t.lit = src_.substr(start, offset_ - start);
      }
    }
    insertSemi_ = insertSemi;
    // The lookahead may have failed on the rune after this token; the token is then dropped and
    // Eof given in its place.
    if (error_) return Token{Tok::Eof, start, {}};
    return t;
  }
}

}  // namespace orbilune::service::skills::goexpr
