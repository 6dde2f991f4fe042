#include "pkg/llm/reply_json.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pkg/platform/utf8.h"

namespace orbilune::llm::wire {

namespace {

using Doc = nlohmann::json;

std::optional<char32_t> hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return std::nullopt;
  char32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v |= static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return v;
}

// The text of a string whose bytes between the quotes are raw, decoded as
// nlohmann's lexer decodes it; nullopt where the lexer would refuse it (a
// control byte, an unknown escape, a lone surrogate), which it then reads
// itself to fail there.
std::optional<std::string> decodeString(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());  // a decoded string is never longer
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t run = i;
    while (run < raw.size() && raw[run] != '\\' && static_cast<unsigned char>(raw[run]) >= 0x20) ++run;
    out.append(raw, i, run - i);
    i = run;
    if (i == raw.size()) break;
    if (raw[i] != '\\' || i + 1 == raw.size()) return std::nullopt;
    const char e = raw[i + 1];
    i += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto cp = hex4(raw, i);
        if (!cp) return std::nullopt;
        i += 4;
        if (*cp >= 0xDC00 && *cp <= 0xDFFF) return std::nullopt;
        if (*cp >= 0xD800 && *cp <= 0xDBFF) {
          if (raw.substr(i, 2) != "\\u") return std::nullopt;
          const auto low = hex4(raw, i + 2);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          i += 6;
          cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        platform::appendRune(out, *cp);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// The long strings of a document, in the order they stand.
struct LongStrings {
  struct Item {
    std::size_t open;   // where its opening quote stands
    std::size_t close;  // and its closing one
    std::string text;
  };
  std::vector<Item> items;
  std::size_t skipped = 0;  // passed to the parser as empty
  std::size_t taken = 0;    // handed to the document
};

// Every string of text as the lexer finds one (outside a string, a quote
// opens one; inside, an unescaped quote ends it), for the long ones the
// parser would accept. In a document the lexer refuses they may differ
// after the fault, where nothing more is read.
LongStrings findLongStrings(std::string_view text) {
  LongStrings found;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find('"', at);
    if (open == std::string_view::npos) break;
    std::size_t close = open + 1;
    for (;; ++close) {
      close = text.find('"', close);
      if (close == std::string_view::npos) return found;  // unterminated: the parser fails on it
      std::size_t slashes = 0;
      while (text[close - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) break;
    }
    if (close - open - 1 >= kLongJsonString) {
      if (auto decoded = decodeString(text.substr(open + 1, close - open - 1))) {
        found.items.push_back({open, close, std::move(*decoded)});
      }
    }
    at = close + 1;
  }
  return found;
}

// The document's bytes as the parser reads them: a long string's opening
// quote is followed at once by its closing one.
class SkippingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  SkippingIterator(std::string_view text, std::size_t at, LongStrings* longs) : text_(text), at_(at), longs_(longs) {}
  reference operator*() const { return text_[at_]; }
  SkippingIterator& operator++() {
    if (longs_->skipped < longs_->items.size() && longs_->items[longs_->skipped].open == at_) {
      at_ = longs_->items[longs_->skipped++].close;
    } else {
      ++at_;
    }
    return *this;
  }
  SkippingIterator operator++(int) {
    SkippingIterator was = *this;
    ++*this;
    return was;
  }
  bool operator==(const SkippingIterator& other) const { return at_ == other.at_; }

 private:
  std::string_view text_;
  std::size_t at_;
  LongStrings* longs_;
};

// Builds the document as nlohmann's own parser does (a later duplicate key
// wins), moving each string out of the lexer instead of copying it and
// putting each long one back in its place.
class DocBuilder {
 public:
  DocBuilder(Doc& root, LongStrings& longs) : root_(root), longs_(longs) {}

  bool null() { return placed(nullptr); }
  bool boolean(bool v) { return placed(v); }
  bool number_integer(Doc::number_integer_t v) { return placed(v); }
  bool number_unsigned(Doc::number_unsigned_t v) { return placed(v); }
  bool number_float(Doc::number_float_t v, const Doc::string_t&) { return placed(v); }
  bool string(Doc::string_t& v) { return placed(std::move(text(v))); }
  bool binary(Doc::binary_t& v) { return placed(std::move(v)); }
  bool start_object(std::size_t) {
    stack_.push_back(place(Doc::value_t::object));
    return true;
  }
  bool key(Doc::string_t& k) {
    slot_ = &(*stack_.back())[std::move(text(k))];
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    stack_.push_back(place(Doc::value_t::array));
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  // The string just read: a long one the parser saw empty is the one skipped last.
  Doc::string_t& text(Doc::string_t& lexed) {
    if (longs_.taken < longs_.skipped) return longs_.items[longs_.taken++].text;
    return lexed;
  }
  template <class V>
  bool placed(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  template <class V>
  Doc* place(V&& v) {
    if (stack_.empty()) {
      root_ = Doc(std::forward<V>(v));
      return &root_;
    }
    Doc& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(Doc(std::forward<V>(v)));
      return &parent.back();
    }
    *slot_ = Doc(std::forward<V>(v));
    return slot_;
  }

  Doc& root_;
  LongStrings& longs_;
  std::vector<Doc*> stack_;  // the open arrays and objects, innermost last
  Doc* slot_ = nullptr;      // the value of the object key just read
};

}  // namespace

std::optional<Doc> parseInPlace(std::string_view text, bool whole) {
  LongStrings longs = findLongStrings(text);
  Doc doc;
  DocBuilder builder(doc, longs);
  const SkippingIterator first(text, 0, &longs);
  const SkippingIterator last(text, text.size(), &longs);
  if (!Doc::sax_parse(first, last, &builder, Doc::input_format_t::json, whole)) return std::nullopt;
  return doc;
}

}  // namespace orbilune::llm::wire
