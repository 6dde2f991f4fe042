/*
 * Expands printf-like format strings into text, and holds the quoting and duration texts that this
 * needs. vsprintf copies literal text, parses each directive and hands it with the next argument
 * to a Printer, which appends to the same output string. Printer picks the text by argument kind
 * and then by verb, and calls itself for the elements of lists and maps. Mismatches never fail the
 * call: they leave a marker in the output, written by badVerb or by vsprintf itself. Lengths,
 * widths and precisions count runes, not bytes.
 */
#include "pkg/platform/format.h"

#include <locale.h>
#include <wctype.h>

#include "pkg/platform/float_text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::platform {

// Number names were fixed from the C++ type when the argument was built. An Error's name depends
// on whether it has a cause, a Value's on what it holds.
std::string_view FmtArg::typeName() const {
  switch (kind_) {
    case Kind::Nil: return "<nil>";
    case Kind::String: return "string";
    case Kind::Bool: return "bool";
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float: return type_;
    case Kind::Err: return err_->cause() ? "*fmt.wrapError" : "*errors.errorString";
    case Kind::Val: return goTypeName(*val_);
    case Kind::Duration: return "time.Duration";
  }
  return "<nil>";
}

// ---- quote ----

namespace {

// Both ends of a range are included.
bool inRanges(char32_t r, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (const auto& [lo, hi] : ranges) {
    if (r >= lo && r <= hi) return true;
  }
  return false;
}

// Printable: letters, marks, numbers, punctuation, symbols and the ASCII
// space. glibc's table knows which code points are assigned; format
// characters, private use and non-ASCII spaces are left out here, though
// glibc counts them as printable.
bool isPrint(char32_t r) {
  // ASCII is decided here without the locale; 0x7F is the DEL control.
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  // Made once and kept for the life of the process, so the result does not depend on the locale
  // the program has set.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // 0x80 to 0x9F are the C1 controls.
  if (r < 0xA0) return false;
  if (inRanges(r, {{0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F},
                   {0x3000, 0x3000}})) {
    return false;  // Zs
  }
  if (inRanges(r, {{0xE000, 0xF8FF}, {0xF0000, 0x10FFFF}})) return false;  // Co
  if (inRanges(r, {{0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
                   {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
                   {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
                   {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
                   {0xE0001, 0xE0001}, {0xE0020, 0xE007F}})) {
    return false;  // Cf, Zl, Zp
  }
  // Without the locale, whatever passed the exclusions above counts as printable.
  if (utf8 == static_cast<locale_t>(nullptr)) return true;
  return iswprint_l(static_cast<wint_t>(r), utf8) != 0;
}

// Writes exactly that many lower-case digits, highest first and zero-padded: 7 with 2 digits gives
// "07". Higher bits that do not fit are dropped, so the caller picks the count by the size of v.
void appendHex(std::string& out, uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(v >> (4 * i)) & 0xF]);
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    const DecodedRune d = decodeRune(s);
    // Only one byte is consumed, so decoding resumes at the very next byte and a valid rune after
    // a stray one is kept. A lone 0xFF becomes \xff.
    if (!d.valid) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[0]), 2);
      s.remove_prefix(1);
      continue;
    }
    const char32_t r = d.rune;
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
    } else if (isPrint(r)) {
      // The original bytes are copied, with no need to encode the rune again.
      out.append(s.substr(0, d.width));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < ' ' || r == 0x7F) {
            out += "\\x";
            appendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
    s.remove_prefix(d.width);
  }
  out.push_back('"');
  return out;
}

// ---- formatDuration ----

namespace {

// Writes the fraction of v / 10^prec into the tail of buf (no trailing
// zeros, no point when zero) and returns v / 10^prec.
uint64_t fmtFrac(std::string& rev, uint64_t v, int prec) {
  // Stays false through the trailing zeros, then keeps every later digit, zeros included. For v =
  // 1050 and prec 3 the digits come as 0 (skipped), 5, 0, then the point, and 1 is returned;
  // reversed with the whole part this reads "1.05".
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) rev.push_back(static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) rev.push_back('.');
  return v;
}

// Digits go in lowest first, as the caller reverses the whole text. Zero needs its own case
// because the loop would write nothing, and "1h0m0s" must show its zeros.
void fmtInt(std::string& rev, uint64_t v) {
  if (v == 0) {
    rev.push_back('0');
    return;
  }
  while (v > 0) {
    rev.push_back(static_cast<char>('0' + v % 10));
    v /= 10;
  }
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
  // Built back to front, then reversed.
  const int64_t n = d.count();
  const bool neg = n < 0;
  // Negating as unsigned keeps the smallest int64 valid, whose magnitude does not fit in int64_t.
  uint64_t u = neg ? uint64_t(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string rev;
  // Below one second a single unit is used: 1,500,000 ns takes prec 6 and gives "1.5ms". The
  // unit's prefix is pushed after 's' because the text is reversed at the end.
  if (u < 1'000'000'000) {
    int prec;
    rev.push_back('s');
    if (u == 0) return "0s";
    if (u < 1'000) {
      prec = 0;
      rev.push_back('n');
    } else if (u < 1'000'000) {
      prec = 3;
      rev += "\xB5\xC2";  // "µ" reversed
    } else {
      prec = 6;
      rev.push_back('m');
    }
    u = fmtFrac(rev, u, prec);
    fmtInt(rev, u);
  } else {
    rev.push_back('s');
    // Splits off the nanoseconds as a fraction, leaving u in whole seconds. 3661 s then gives 1 s,
    // 61 minutes left, 1 m and 1 h: "1h1m1s". Hours are the largest unit, so 25 hours print as
    // "25h0m0s".
    u = fmtFrac(rev, u, 9);
    fmtInt(rev, u % 60);
    u /= 60;
    if (u > 0) {
      rev.push_back('m');
      fmtInt(rev, u % 60);
      u /= 60;
      if (u > 0) {
        rev.push_back('h');
        fmtInt(rev, u);
      }
    }
  }
  // The sign goes in last so that it comes first after the reversal.
  if (neg) rev.push_back('-');
  return std::string(rev.rbegin(), rev.rend());
}

// ---- the formatter ----

namespace {

// One parsed directive. A width or precision of -1 means none was given, which keeps an explicit
// precision of 0 distinct.
struct Directive {
  bool minus = false;
  bool zero = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// Pads to the width but never cuts; a longer text goes out whole. The minus flag wins over zero,
// and zeros are used only for numbers, so text under a zero flag is still filled with spaces.
void pad(std::string& out, std::string_view text, const Directive& directive, bool numeric) {
  const std::size_t len = runeCount(text);
  if (directive.width < 0 || len >= static_cast<std::size_t>(directive.width)) {
    out += text;
    return;
  }
  const std::size_t fill = static_cast<std::size_t>(directive.width) - len;
  if (directive.minus) {
    out += text;
    out.append(fill, ' ');
  } else if (directive.zero && numeric) {
    // Zeros go after the sign.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
      out.push_back(text[0]);
      text.remove_prefix(1);
    }
    out.append(fill, '0');
    out += text;
  } else {
    out.append(fill, ' ');
    out += text;
  }
}

// Cuts before quoting or padding, so the precision counts runes of the argument itself and not the
// quotes or escapes.
std::string_view truncated(std::string_view s, const Directive& directive) {
  return directive.precision >= 0 ? firstRunes(s, static_cast<std::size_t>(directive.precision)) : s;
}

std::string signedText(int64_t v, const Directive& directive) {
  std::string t = std::to_string(v);
  if (directive.plus && v >= 0) t.insert(t.begin(), '+');
  return t;
}

std::string floatText(double v, const Directive& directive) {
  std::string t = directive.verb == 'v' && directive.precision < 0 ? formatFloatV(v)
                                                         : formatFloatFixed(v, directive.precision < 0 ? 6 : directive.precision);
  // Infinity already carries its sign, so no second one is added.
  if (directive.plus && !(t[0] == '-' || t[0] == '+')) t.insert(t.begin(), '+');
  return t;
}

// Writes into the caller's string, which must outlive it. The wrapped pointer may be null; then %w
// prints the text and records nothing.
class Printer {
 public:
  Printer(std::string& out, std::optional<Error>* wrapped) : out_(out), wrapped_(wrapped) {}

  void print(const FmtArg& a, const Directive& directive) {
    const char verb = directive.verb;
    // Handled before the kind is looked at, since %T suits any argument.
    if (verb == 'T') {
      pad(out_, a.typeName(), directive, false);
      return;
    }
    switch (a.kind()) {
      case FmtArg::Kind::Nil:
        if (verb == 'v') return pad(out_, "<nil>", directive, false);
        return badVerb(a, directive);
      case FmtArg::Kind::String:
        return printString(a.str(), a, directive);
      case FmtArg::Kind::Bool:
        if (verb == 'v' || verb == 't') return pad(out_, a.boolean() ? "true" : "false", directive, false);
        return badVerb(a, directive);
      case FmtArg::Kind::Int:
        if (verb == 'v' || verb == 'd') return pad(out_, signedText(a.i64(), directive), directive, true);
        return badVerb(a, directive);
      case FmtArg::Kind::Uint:
        if (verb == 'v' || verb == 'd') return pad(out_, std::to_string(a.u64()), directive, true);
        return badVerb(a, directive);
      case FmtArg::Kind::Float:
        if (verb == 'v' || verb == 'f') return pad(out_, floatText(a.f64(), directive), directive, true);
        return badVerb(a, directive);
      case FmtArg::Kind::Duration:
        // A Duration is an int64 with a String method.
        if (verb == 'd') return pad(out_, signedText(a.i64(), directive), directive, true);
        return printString(formatDuration(std::chrono::nanoseconds(a.i64())), a, directive);
      case FmtArg::Kind::Err:
        if (verb == 'w') {
          // Only the first %w error is kept as the cause; later ones still print their text.
          if (wrapped_ && !*wrapped_) *wrapped_ = a.error();
          return pad(out_, a.error().message(), directive, false);
        }
        return printString(a.error().message(), a, directive);
      case FmtArg::Kind::Val:
        // The argument itself is passed along so that a mismatch marker names it.
        return printValue(a.value(), directive, &a);
    }
  }

  // Prints, for example, "%!d(string=abc)". The value is printed through a fresh %v directive,
  // without the original width or flags. This cannot recurse endlessly, because each kind accepts
  // %v; a change that makes some kind refuse it would break that.
  void badVerb(const FmtArg& a, const Directive& directive) {
    out_ += "%!";
    out_ += directive.verb;
    out_ += '(';
    // Nil has no separate type and value, so only one word is shown.
    if (a.kind() == FmtArg::Kind::Nil) {
      out_ += "<nil>";
    } else {
      out_ += a.typeName();
      out_ += '=';
      Directive v;
      v.verb = 'v';
      print(a, v);
    }
    out_ += ')';
  }

 private:
  // Verbs that print text: %s %v %q (and %w, which only errors take).
  void printString(std::string_view s, const FmtArg& a, const Directive& directive) {
    switch (directive.verb) {
      case 's':
      case 'v': return pad(out_, truncated(s, directive), directive, false);
      case 'q': return pad(out_, quote(truncated(s, directive)), directive, false);
      default: return badVerb(a, directive);
    }
  }

  // The verb applies to each element of a list or map.
  void printValue(const Value& v, const Directive& directive, const FmtArg* top) {
    // Nested elements come without an argument of their own, so a view of the element stands in
    // for one in markers.
    const FmtArg self(v);
    const FmtArg& a = top ? *top : self;
    const char verb = directive.verb;
    switch (v.kind()) {
      case Value::Kind::Null:
        if (verb == 'v') return pad(out_, "<nil>", directive, false);
        out_ += "%!";
        out_ += verb;
        out_ += "(<nil>)";
        return;
      case Value::Kind::Bool:
        if (verb == 'v' || verb == 't') return pad(out_, *v.getBool() ? "true" : "false", directive, false);
        return badVerb(a, directive);
      case Value::Kind::Int:
        if (verb == 'v' || verb == 'd') return pad(out_, signedText(*v.getInt(), directive), directive, true);
        return badVerb(a, directive);
      case Value::Kind::Uint:
        if (verb == 'v' || verb == 'd') return pad(out_, std::to_string(*v.getUint()), directive, true);
        return badVerb(a, directive);
      case Value::Kind::Double:
        if (verb == 'v' || verb == 'f') return pad(out_, floatText(*v.getDouble(), directive), directive, true);
        return badVerb(a, directive);
      case Value::Kind::String:
        return printString(*v.getString(), a, directive);
      // Width and flags apply to each element, not to the brackets: a list of 1 and 2 under %03d
      // prints "[001 002]".
      case Value::Kind::List: {
        out_ += '[';
        bool first = true;
        for (const Value& e : *v.asList()) {
          if (!first) out_ += ' ';
          first = false;
          printValue(e, directive, nullptr);
        }
        out_ += ']';
        return;
      }
      case Value::Kind::Map: {
        out_ += "map[";
        bool first = true;
        for (const auto& [k, e] : *v.asMap()) {
          if (!first) out_ += ' ';
          first = false;
          // Keys take the same verb as values, so a verb that does not fit text marks each key: %d
          // gives "map[%!d(string=a):1]".
          printString(k, FmtArg(k), directive);
          out_ += ':';
          printValue(e, directive, nullptr);
        }
        out_ += ']';
        return;
      }
    }
  }

  std::string& out_;
  std::optional<Error>* wrapped_;
};

}  // namespace

std::string vsprintf(std::string_view fmt, std::span<const FmtArg> args, std::optional<Error>* wrapped) {
  std::string out;
  // A guess at the final size to save reallocations; the string still grows when it is too small.
  out.reserve(fmt.size() + 16 * args.size());
  Printer printer(out, wrapped);
  std::size_t argi = 0;
  std::size_t i = 0;
  while (i < fmt.size()) {
    const std::size_t pct = fmt.find('%', i);
    if (pct == std::string_view::npos) {
      out += fmt.substr(i);
      break;
    }
    out += fmt.substr(i, pct - i);
    i = pct + 1;

    Directive directive;
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%05d" is the zero
    // flag with width 5.
    for (; i < fmt.size(); ++i) {
      const char c = fmt[i];
      if (c == '-') directive.minus = true;
      else if (c == '0') directive.zero = true;
      else if (c == '+') directive.plus = true;
      else if (c == '#') directive.sharp = true;
      else if (c == ' ') directive.space = true;
      else break;
    }
    // Reads digits at i and leaves the target untouched when there are none, so an absent width
    // stays -1.
    auto number = [&](int& into) {
      if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return false;
      into = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        // Further digits are consumed but ignored once the value reaches a million. The largest
        // result is 9,999,999, so the int cannot overflow.
        if (into < 1'000'000) into = into * 10 + (fmt[i] - '0');
        ++i;
      }
      return true;
    };
    number(directive.width);
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      if (!number(directive.precision)) directive.precision = 0;  // "%.s" is precision 0
    }
    // The format ended inside a directive, as in "%" or "%5".
    if (i >= fmt.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // A verb is one rune; keep multi-byte ones whole in the error text.
    const DecodedRune verbRune = decodeRune(fmt.substr(i));
    const std::string_view verbText = fmt.substr(i, verbRune.width);
    i += verbRune.width;
    // Takes no argument, so the next verb still gets the one that is due.
    if (verbText == "%") {
      out += '%';
      continue;
    }
    if (argi >= args.size()) {
      out += "%!";
      out += verbText;
      out += "(MISSING)";
      continue;
    }
    // The argument is used up even if the verb turns out wrong, which keeps later verbs matched to
    // their own arguments.
    const FmtArg& arg = args[argi++];
    // Directive holds the verb as a single char, so a multi-byte verb is reported here, with "=?"
    // in place of the value.
    if (verbText.size() != 1) {
      out += "%!";
      out += verbText;
      out += '(';
      out += arg.typeName();
      out += "=?)";
      continue;
    }
    directive.verb = verbText[0];
    // A listed verb may still not fit the argument; print decides that by kind. Others go straight
    // to the marker, so %x with 5 gives "%!x(int=5)".
    switch (directive.verb) {
      case 's': case 'd': case 'v': case 'q': case 'w': case 'f': case 't': case 'T':
        printer.print(arg, directive);
        break;
      default:
        printer.badVerb(arg, directive);
    }
  }
  // Leftover arguments are listed at the end with their types: "%d" with 1 and 2 gives "1%!(EXTRA
  // int=2)".
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = argi; k < args.size(); ++k) {
      if (k > argi) out += ", ";
      Directive v;
      v.verb = 'v';
      if (args[k].kind() == FmtArg::Kind::Nil) {
        out += "<nil>";
        continue;
      }
      out += args[k].typeName();
      out += '=';
      printer.print(args[k], v);
    }
    out += ')';
  }
  return out;
}

}  // namespace orbilune::platform
