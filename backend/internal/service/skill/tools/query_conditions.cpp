/*
 * Parses a conditions text into comparisons and the words that join them. A reader moves one
 * position forward through the text while parseConditions asks it in turn for column, operator,
 * value and join word. The first piece that doesn't fit ends the parse with an error that quotes
 * the whole text.
 */
#include "internal/service/skill/tools/query_conditions.h"

#include <cctype>

#include "pkg/platform/format.h"

namespace orbilune::service::skill::tools {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool endsColumn(char c) { return isBlank(c) || c == '=' || c == '!' || c == '<' || c == '>' || c == '\'' || c == '"'; }

// Folds only s, so upper must already be in capitals.
bool equalsWord(std::string_view s, std::string_view upper) {
  if (s.size() != upper.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(s[i])) != upper[i]) return false;
  }
  return true;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool atEnd() {
    skipBlanks();
    return pos_ >= s_.size();
  }

  // Stops at an operator sign as well as a blank, so age>=3 gives age and leaves >= for op().
  bool column(std::string& out) {
    skipBlanks();
    const std::size_t start = pos_;
    while (pos_ < s_.size() && !endsColumn(s_[pos_])) ++pos_;
    out = s_.substr(start, pos_ - start);
    return !out.empty();
  }

  bool op(std::string& out) {
    skipBlanks();
    const std::string_view rest = s_.substr(pos_);
    // Two-character signs are tried first; otherwise <= would match as < and leave the = to the
    // value.
    for (std::string_view two : {"<=", ">=", "!=", "<>"}) {
      if (rest.starts_with(two)) return take(two, out);
    }
    for (std::string_view one : {"=", "<", ">"}) {
      if (rest.starts_with(one)) return take(one, out);
    }
    const std::string_view w = word();
    // LIKE needs the end, a blank or a quote after it, so LIKE'a%' is accepted and LIKE5 is not.
    if (equalsWord(w, "LIKE") && (pos_ + 4 >= s_.size() || isBlank(s_[pos_ + 4]) || s_[pos_ + 4] == '\'' ||
                                  s_[pos_ + 4] == '"')) {
      pos_ += 4;
      out = "LIKE";
      return true;
    }
    return false;
  }

  bool value(std::string& out) {
    skipBlanks();
    if (pos_ >= s_.size()) return false;
    const char q = s_[pos_];
    if (q == '\'' || q == '"') {
      // The next quote of the same kind closes the value, with no escapes. The other kind may
      // appear inside, as in "O'Brien", and '' gives an empty value.
      const std::size_t close = s_.find(q, pos_ + 1);
      if (close == std::string_view::npos) return false;
      out = s_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return true;
    }
    const std::size_t start = pos_;
    while (pos_ < s_.size() && !isBlank(s_[pos_])) ++pos_;
    out = s_.substr(start, pos_ - start);
    return true;
  }

  // "AND" or "OR" followed by a blank; "" for anything else.
  std::string join() {
    skipBlanks();
    const std::string_view w = word();
    const std::size_t after = pos_ + w.size();
    // The position moves only after a match. A trailing AND with nothing behind it gives "", which
    // the caller treats as unreadable.
    if (after >= s_.size() || !isBlank(s_[after])) return {};
    if (equalsWord(w, "AND")) {
      pos_ = after;
      return "AND";
    }
    if (equalsWord(w, "OR")) {
      pos_ = after;
      return "OR";
    }
    return {};
  }

 private:
  void skipBlanks() {
    while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
  }
  std::string_view word() const {
    std::size_t end = pos_;
    while (end < s_.size() && std::isalpha(static_cast<unsigned char>(s_[end]))) ++end;
    return s_.substr(pos_, end - pos_);
  }
  bool take(std::string_view tok, std::string& out) {
    pos_ += tok.size();
    out = tok;
    return true;
  }

  // A view, so the parsed text must outlive the reader.
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

platform::Result<Conditions> parseConditions(std::string_view text) {
  const auto unreadable = [&] { return platform::fail(platform::sprintf("无法解析查询条件: %s", text)); };
  Conditions out;
  Reader r(text);
  // Success is returned only right after a comparison, which keeps joins one shorter: a = 1 OR b =
  // 2 yields two comparisons and one join. Empty text fails at the first column.
  for (;;) {
    Comparison c;
    if (!r.column(c.column) || !r.op(c.op) || !r.value(c.value)) return unreadable();
    out.comparisons.push_back(std::move(c));
    if (r.atEnd()) return out;
    std::string j = r.join();
    if (j.empty()) return unreadable();
    out.joins.push_back(std::move(j));
  }
}

}  // namespace orbilune::service::skill::tools
