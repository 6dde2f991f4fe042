/*
 * Parses one Go expression by recursive descent with a single token of lookahead, adding nodes to
 * a flat vector and passing them around by index, with -1 for no node. parseRhs starts the
 * descent: parseBinaryExpr handles precedence, parseUnaryExpr prefixes, parsePrimaryExpr
 * selectors, calls and indexing, and parseOperand literals, names and types. Errors aren't thrown:
 * the first is stored in the scanner and turns the current token into the end of the text, so each
 * function must cope with running on after a failure. parse() then reports the error in place of
 * the tree.
 */
#include "internal/service/skill/tools/go_parser.h"

#include <string>
#include <utility>

#include "internal/service/skill/tools/go_scanner.h"

namespace orbilune::service::skill::tools::goexpr {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view src) : scanner_(src) { next(); }

  platform::Result<GoExpr> parse() {
    const int32_t root = parseRhs();
    // Go's scanner ends a line with a semicolon whose text is a newline. One of these may follow
    // the expression; a written ';' may not.
    if (tok_.tok == Tok::Semicolon && tok_.lit == "\n") next();
    expect(Tok::Eof);
    // Checked only after the last expect, because an error from any earlier step is still stored
    // here, and root may then point at a partial tree.
    if (const auto& err = scanner_.error()) {
      return platform::fail(scanner_.position(err->offset) + ": " + err->message);
    }
    return GoExpr{std::move(nodes_), root};
  }

 private:
  // Counts nesting for one parse function; every count it took is given
  // back when it returns.
  class Nesting {
   public:
    explicit Nesting(Parser& p) : p_(p) {}
    ~Nesting() { p_.nestLevel_ -= n_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    // Can be called repeatedly in one function. Loops call it once per round, so a chain like 1 +
    // 1 + 1 counts each round, as it builds a left-leaning tree that deepens with every operator.
    // Past the limit, error() turns the token into Eof, which makes the callers unwind.
    void enter() {
      ++n_;
      if (++p_.nestLevel_ > kMaxNesting) p_.error(p_.tok_.offset, "exceeded max nesting depth");
    }

   private:
    Parser& p_;
    int n_ = 0;
  };

  // A name alone may really be a type: in func(int, string) both words arrive as names with type
  // -1. parseParameterList settles which reading holds.
  struct Param {
    int32_t name = -1;
    int32_t type = -1;
  };

  // --- tokens and errors

  void next() {
    tok_ = scanner_.scan();
    // Keeps handing out Eof once an error is stored, whatever the scanner still returns, so loops
    // that test for Eof end.
    if (scanner_.error()) tok_ = Token{Tok::Eof, tok_.offset, {}};
  }

  bool is(Tok t) const { return tok_.tok == t; }

  // Only the first problem is kept; afterwards every token reads as the end
  // of the text, which ends every loop and recursion.
  void error(uint32_t offset, std::string message) {
    scanner_.fail(offset, std::move(message));
    tok_ = Token{Tok::Eof, tok_.offset, {}};
  }

  void errorExpected(uint32_t offset, std::string what) {
    std::string msg = "expected " + what;
    // The found part is added only when the offset is that of the current token; otherwise the
    // token at hand isn't the one being complained about.
    if (offset == tok_.offset) {
      if (tok_.tok == Tok::Semicolon && tok_.lit == "\n") {
        msg += ", found newline";
      } else if (isLiteral(tok_.tok)) {
        msg += ", found ";
        msg += tok_.lit;
      } else {
        msg += ", found '";
        msg += tokenName(tok_.tok);
        msg += '\'';
      }
    }
    error(offset, std::move(msg));
  }

  // Returns the offset of the checked token and moves on even after a mismatch, when the next
  // token is Eof anyway.
  uint32_t expect(Tok t) {
    const uint32_t pos = tok_.offset;
    if (tok_.tok != t) errorExpected(pos, "'" + std::string(tokenName(t)) + "'");
    next();
    return pos;
  }

  uint32_t expectClosing(Tok t, std::string_view context) {
    if (tok_.tok != t && tok_.tok == Tok::Semicolon && tok_.lit == "\n") {
      error(tok_.offset, "missing ',' before newline in " + std::string(context));
    }
    return expect(t);
  }

  void expectSemi() {
    switch (tok_.tok) {
      case Tok::RParen:
      case Tok::RBrace: return;  // optional before a closing bracket
      case Tok::Semicolon: next(); return;
      default: errorExpected(tok_.offset, "';'");
    }
  }

  // Returns false only at the closing token. A missing comma is reported yet returns true, so the
  // caller steps on, meets Eof and leaves its loop.
  bool atComma(std::string_view context, Tok follow) {
    if (is(Tok::Comma)) return true;
    if (tok_.tok != follow) {
      std::string msg = "missing ','";
      if (tok_.tok == Tok::Semicolon && tok_.lit == "\n") msg += " before newline";
      error(tok_.offset, msg + " in " + std::string(context));
      return true;
    }
    return false;
  }

  // Operands must be added before their parent, because the index is the only link to them.
  // push_back may move the vector, so hold indices and not Node references across this call.
  int32_t add(NodeKind kind, uint32_t pos, int32_t x = -1, int32_t y = -1, Tok op = Tok::Illegal,
              std::string_view lit = {}) {
    nodes_.push_back(Node{kind, op, x, y, pos, lit});
    return static_cast<int32_t>(nodes_.size() - 1);
  }

  NodeKind kindOf(int32_t n) const { return n < 0 ? NodeKind::Bad : nodes_[n].kind; }
  uint32_t posOf(int32_t n) const { return n < 0 ? tok_.offset : nodes_[n].pos; }

  int32_t unparen(int32_t n) const {
    while (n >= 0 && nodes_[n].kind == NodeKind::Paren) n = nodes_[n].x;
    return n;
  }

  // --- identifiers and types

  int32_t parseIdent() {
    const uint32_t pos = tok_.offset;
    if (is(Tok::Ident)) {
      const int32_t n = add(NodeKind::Ident, pos, -1, -1, Tok::Ident, tok_.lit);
      next();
      return n;
    }
    expect(Tok::Ident);
    return add(NodeKind::Bad, pos);
  }

  // Pass -1 to read the name here, or the index of a name already consumed. pkg.T becomes a
  // Selector placed at pkg, without a link to either name.
  int32_t parseTypeName(int32_t ident) {
    if (ident < 0) ident = parseIdent();
    if (is(Tok::Period)) {
      next();
      parseIdent();
      return add(NodeKind::Selector, posOf(ident));
    }
    return ident;
  }

  int32_t parseQualifiedIdent(int32_t ident) {
    int32_t t = parseTypeName(ident);
    if (is(Tok::LBrack)) t = parseTypeInstance(t);
    return t;
  }

  int32_t parseType() {
    const int32_t t = tryIdentOrType();
    if (t < 0) {
      const uint32_t pos = tok_.offset;
      errorExpected(pos, "type");
      return add(NodeKind::Bad, pos);
    }
    return t;
  }

  // Called with the '[' consumed. A len of -1 means the length is still to be read: nothing for a
  // slice, '...' for an array sized by its literal, or an expression.
  int32_t parseArrayType(uint32_t lbrack, int32_t len) {
    if (len < 0) {
      ++exprLevel_;
      if (is(Tok::Ellipsis)) {
        add(NodeKind::Ellipsis, tok_.offset);
        next();
      } else if (!is(Tok::RBrack)) {
        parseRhs();
      }
      --exprLevel_;
    }
    if (is(Tok::Comma)) error(tok_.offset, "unexpected comma; expecting ]");
    expect(Tok::RBrack);
    parseType();
    return add(NodeKind::ArrayType, lbrack);
  }

  // After a name: "name []E", "name [N]E" or the instance "name[T1, T2]".
  // The first of the pair is the name, or -1 when the whole is a type.
  std::pair<int32_t, int32_t> parseArrayFieldOrTypeInstance(int32_t name) {
    const uint32_t lbrack = expect(Tok::LBrack);
    std::optional<uint32_t> trailingComma;
    int args = 0;
    if (!is(Tok::RBrack)) {
      ++exprLevel_;
      parseRhs();
      ++args;
      while (is(Tok::Comma)) {
        const uint32_t comma = tok_.offset;
        next();
        if (is(Tok::RBrack)) {
          trailingComma = comma;
          break;
        }
        parseRhs();
        ++args;
      }
      --exprLevel_;
    }
    expect(Tok::RBrack);
    // What stood in the brackets and what follows them decides: x []int and x [4]int are a name
    // with an array type, x[int] with no type after it is an instance, and two or more arguments
    // can only be an instance.
    if (args == 0) {
      parseType();
      return {name, add(NodeKind::ArrayType, lbrack)};
    }
    if (args == 1) {
      if (tryIdentOrType() >= 0) {
        if (trailingComma) error(*trailingComma, "unexpected comma; expecting ]");
        return {name, add(NodeKind::ArrayType, lbrack)};
      }
    }
    return {-1, add(NodeKind::Index, posOf(name))};
  }

  void parseFieldDecl() {
    switch (tok_.tok) {
      case Tok::Ident: {
        const int32_t name = parseIdent();
        // A name followed by '.', a tag, ';' or '}' is an embedded type, as nothing is left to be
        // its type.
        if (is(Tok::Period) || is(Tok::String) || is(Tok::Semicolon) || is(Tok::RBrace)) {
          if (is(Tok::Period)) parseQualifiedIdent(name);  // embedded type
        } else {
          int names = 1;
          while (is(Tok::Comma)) {
            next();
            parseIdent();
            ++names;
          }
          // Only a lone name can turn out to be an embedded instance like T[int]; after "a, b" a
          // type must follow.
          if (names == 1 && is(Tok::LBrack)) {
            parseArrayFieldOrTypeInstance(name);
          } else {
            parseType();
          }
        }
        break;
      }
      case Tok::Mul:
        next();
        if (is(Tok::LParen)) {
          error(tok_.offset, "cannot parenthesize embedded type");
        } else {
          parseQualifiedIdent(-1);
        }
        break;
      case Tok::LParen: error(tok_.offset, "cannot parenthesize embedded type"); break;
      default: errorExpected(tok_.offset, "field name or embedded type");
    }
    if (is(Tok::String)) next();  // tag
    expectSemi();
  }

  int32_t parseStructType() {
    const uint32_t pos = expect(Tok::Struct);
    expect(Tok::LBrace);
    while (is(Tok::Ident) || is(Tok::Mul) || is(Tok::LParen)) parseFieldDecl();
    expect(Tok::RBrace);
    return add(NodeKind::StructType, pos);
  }

  int32_t parseDotsType() {
    const uint32_t pos = expect(Tok::Ellipsis);
    parseType();
    return add(NodeKind::Ellipsis, pos);
  }

  Param parseParamDecl() {
    Param par;
    switch (tok_.tok) {
      case Tok::Ident:
        par.name = parseIdent();
        switch (tok_.tok) {
          case Tok::Ident: case Tok::Mul: case Tok::Arrow: case Tok::Func: case Tok::Chan:
          case Tok::Map: case Tok::Struct: case Tok::Interface: case Tok::LParen:
            par.type = parseType();
            break;
          case Tok::LBrack: std::tie(par.name, par.type) = parseArrayFieldOrTypeInstance(par.name); break;
          case Tok::Ellipsis: par.type = parseDotsType(); break;
          case Tok::Period:
            par.type = parseQualifiedIdent(par.name);
            // pkg.T can't be a parameter name, so the identifier counts as part of the type.
            par.name = -1;
            break;
          default: break;
        }
        break;
      case Tok::Mul: case Tok::Arrow: case Tok::Func: case Tok::LBrack: case Tok::Chan:
      case Tok::Map: case Tok::Struct: case Tok::Interface: case Tok::LParen:
        par.type = parseType();
        break;
      case Tok::Ellipsis: par.type = parseDotsType(); break;
      default: errorExpected(tok_.offset, "')'");
    }
    return par;
  }

  void parseParameterList(bool dddOk) {
    std::vector<Param> list;
    size_t named = 0, typed = 0;
    while (!is(Tok::RParen) && !is(Tok::Eof)) {
      const Param par = parseParamDecl();
      if (par.name >= 0 || par.type >= 0) {
        list.push_back(par);
        if (par.name >= 0 && par.type >= 0) ++named;
        if (par.type >= 0) ++typed;
      }
      if (!atComma("parameter list", Tok::RParen)) break;
      next();
    }
    if (list.empty()) return;

    // With any name given, every parameter needs a name, and a run of names
    // takes the type that follows it.
    if (named != 0 && named != list.size()) {
      // The walk goes backwards so that a bare name picks up the type to its right: in (a, b int),
      // b brings int and a takes it. (a int, string) has one named and one typed entry, so a type
      // is missing; (a int, []string) has two typed entries, so a name is missing.
      std::optional<uint32_t> errPos;
      int32_t type = -1;
      for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->type >= 0) {
          type = it->type;
          if (it->name < 0) errPos = posOf(type);
        } else if (type >= 0) {
          it->type = type;
        } else {
          errPos = posOf(it->name);
        }
      }
      if (errPos) {
        if (named == typed) {
          error(tok_.offset, "missing parameter type");
        } else {
          error(*errPos, "missing parameter name");
        }
        return;
      }
    }
    for (size_t i = 0; i < list.size(); ++i) {
      const int32_t type = list[i].type;
      // Runs after types are spread over names, so (a, b ...int) is refused too: a now has the
      // '...' type and isn't last.
      if (type >= 0 && kindOf(type) == NodeKind::Ellipsis && (!dddOk || i + 1 < list.size())) {
        error(posOf(type), dddOk ? "can only use ... with final parameter" : "invalid use of ...");
        return;
      }
    }
  }

  void parseParameters(bool result) {
    if (!result || is(Tok::LParen)) {
      expect(Tok::LParen);
      if (!is(Tok::RParen)) parseParameterList(!result);
      expect(Tok::RParen);
      return;
    }
    tryIdentOrType();  // a single unnamed result, if any
  }

  int32_t parseFuncType() {
    const uint32_t pos = expect(Tok::Func);
    if (is(Tok::LBrack)) {
      error(tok_.offset, "function type must have no type parameters");
      return add(NodeKind::Bad, pos);
    }
    parseParameters(false);
    parseParameters(true);
    return add(NodeKind::FuncType, pos);
  }

  void embeddedTerm() {
    if (is(Tok::Tilde)) {
      next();
      parseType();
      return;
    }
    if (tryIdentOrType() < 0) errorExpected(tok_.offset, "~ term or type");
  }

  void embeddedElem(bool haveFirst) {
    if (!haveFirst) embeddedTerm();
    while (is(Tok::Or)) {
      next();
      embeddedTerm();
    }
  }

  // A method or an embedded type; true when it was an embedded type.
  bool parseMethodOrEmbedded() {
    // The name may start a method, a plain or qualified type, or a generic instance. A qualified
    // name can't be a method, so that case returns early.
    const int32_t x = parseTypeName(-1);
    if (kindOf(x) != NodeKind::Ident) {
      if (is(Tok::LBrack)) parseTypeInstance(x);
      return true;
    }
    if (is(Tok::LBrack)) {
      const uint32_t lbrack = tok_.offset;
      next();
      ++exprLevel_;
      const int32_t first = parseExpr();
      --exprLevel_;
      // In m[T any]() a second word follows the name T, which marks type parameters; in T[int] a
      // comma or ']' follows, which marks arguments.
      if (kindOf(first) == NodeKind::Ident && !is(Tok::Comma) && !is(Tok::RBrack)) {
        error(lbrack, "interface method must have no type parameters");
        return false;
      }
      if (atComma("type argument list", Tok::RBrack)) {
        ++exprLevel_;
        next();
        while (!is(Tok::RBrack) && !is(Tok::Eof)) {
          parseType();
          if (!atComma("type argument list", Tok::RBrack)) break;
          next();
        }
        --exprLevel_;
      }
      expectClosing(Tok::RBrack, "type argument list");
      return true;
    }
    if (is(Tok::LParen)) {
      parseParameters(false);
      parseParameters(true);
      return false;
    }
    return true;
  }

  int32_t parseInterfaceType() {
    const uint32_t pos = expect(Tok::Interface);
    expect(Tok::LBrace);
    for (;;) {
      // Names must be tried before tryIdentOrType, which would take a method's name for a type.
      // That call also consumes the type it finds, so its branch has only the rest of the union
      // left to read.
      if (is(Tok::Ident)) {
        if (parseMethodOrEmbedded()) embeddedElem(true);
        expectSemi();
      } else if (is(Tok::Tilde)) {
        embeddedElem(false);
        expectSemi();
      } else if (tryIdentOrType() >= 0) {
        embeddedElem(true);
        expectSemi();
      } else {
        break;
      }
    }
    expect(Tok::RBrace);
    return add(NodeKind::InterfaceType, pos);
  }

  int32_t parseMapType() {
    const uint32_t pos = expect(Tok::Map);
    expect(Tok::LBrack);
    parseType();
    expect(Tok::RBrack);
    parseType();
    return add(NodeKind::MapType, pos);
  }

  int32_t parseChanType() {
    const uint32_t pos = tok_.offset;
    if (is(Tok::Chan)) {
      next();
      if (is(Tok::Arrow)) next();
    } else {
      expect(Tok::Arrow);
      expect(Tok::Chan);
    }
    parseType();
    return add(NodeKind::ChanType, pos);
  }

  int32_t parseTypeInstance(int32_t type) {
    expect(Tok::LBrack);
    ++exprLevel_;
    int count = 0;
    while (!is(Tok::RBrack) && !is(Tok::Eof)) {
      parseType();
      ++count;
      if (!atComma("type argument list", Tok::RBrack)) break;
      next();
    }
    --exprLevel_;
    const uint32_t closing = expectClosing(Tok::RBrack, "type argument list");
    if (count == 0) errorExpected(closing, "type argument list");
    return add(NodeKind::Index, posOf(type));
  }

  // Returns -1 with nothing consumed if no type starts here, which lets callers use it as a test.
  // Past the nesting limit the token is Eof, so the switch falls to that same -1 and the recursion
  // ends.
  int32_t tryIdentOrType() {
    Nesting nesting(*this);
    nesting.enter();
    switch (tok_.tok) {
      case Tok::Ident: {
        int32_t t = parseTypeName(-1);
        if (is(Tok::LBrack)) t = parseTypeInstance(t);
        return t;
      }
      case Tok::LBrack: {
        const uint32_t lbrack = expect(Tok::LBrack);
        return parseArrayType(lbrack, -1);
      }
      case Tok::Struct: return parseStructType();
      case Tok::Mul: {
        const uint32_t pos = expect(Tok::Mul);
        parseType();
        return add(NodeKind::Star, pos);
      }
      case Tok::Func: return parseFuncType();
      case Tok::Interface: return parseInterfaceType();
      case Tok::Map: return parseMapType();
      case Tok::Chan:
      case Tok::Arrow: return parseChanType();
      case Tok::LParen: {
        const uint32_t pos = tok_.offset;
        next();
        const int32_t t = parseType();
        expect(Tok::RParen);
        return add(NodeKind::Paren, pos, t);
      }
      default: return -1;
    }
  }

  // --- expressions

  // A function literal's body is checked only for balanced brackets.
  void skipBody() {
    // A stack of the closers still owed, starting with the body's own '}'. In { f(x[0]) } it grows
    // to '}', ')', ']' and shrinks in reverse. Statements aren't parsed, so a body that makes no
    // sense as Go still passes if its tokens scan and its brackets match.
    std::vector<Tok> closers{Tok::RBrace};
    expect(Tok::LBrace);
    while (!closers.empty()) {
      switch (tok_.tok) {
        case Tok::Eof: errorExpected(tok_.offset, "'" + std::string(tokenName(closers.back())) + "'"); return;
        case Tok::LParen: closers.push_back(Tok::RParen); break;
        case Tok::LBrack: closers.push_back(Tok::RBrack); break;
        case Tok::LBrace: closers.push_back(Tok::RBrace); break;
        case Tok::RParen:
        case Tok::RBrack:
        case Tok::RBrace:
          if (tok_.tok != closers.back()) {
            errorExpected(tok_.offset, "'" + std::string(tokenName(closers.back())) + "'");
            return;
          }
          closers.pop_back();
          break;
        default: break;
      }
      next();
    }
  }

  int32_t parseFuncTypeOrLit() {
    const int32_t type = parseFuncType();
    if (!is(Tok::LBrace)) return type;
    ++exprLevel_;
    skipBody();
    --exprLevel_;
    return add(NodeKind::FuncLit, posOf(type));
  }

  int32_t parseOperand() {
    const uint32_t pos = tok_.offset;
    switch (tok_.tok) {
      case Tok::Ident: return parseIdent();
      case Tok::Int: case Tok::Float: case Tok::Imag: case Tok::Char: case Tok::String: {
        const int32_t n = add(NodeKind::BasicLit, pos, -1, -1, tok_.tok, tok_.lit);
        next();
        return n;
      }
      // Handled here and not by tryIdentOrType, whose parentheses hold only a type. x is kept, so
      // evalNode can look through the Paren node.
      case Tok::LParen: {
        next();
        ++exprLevel_;
        const int32_t x = parseRhs();  // types may be parenthesized too
        --exprLevel_;
        expect(Tok::RParen);
        return add(NodeKind::Paren, pos, x);
      }
      case Tok::Func: return parseFuncTypeOrLit();
      default: break;
    }
    if (const int32_t t = tryIdentOrType(); t >= 0) return t;
    errorExpected(pos, "operand");
    return add(NodeKind::Bad, pos);
  }

  int32_t parseTypeAssertion(int32_t x) {
    expect(Tok::LParen);
    if (is(Tok::Type)) {
      next();  // x.(type), as in a type switch
    } else {
      parseType();
    }
    expect(Tok::RParen);
    return add(NodeKind::TypeAssert, posOf(x));
  }

  int32_t parseIndexOrSliceOrInstance(int32_t x) {
    expect(Tok::LBrack);
    if (is(Tok::RBrack)) {
      errorExpected(tok_.offset, "operand");
      next();
      return add(NodeKind::Index, posOf(x));
    }
    ++exprLevel_;
    int32_t index[3] = {-1, -1, -1};
    uint32_t colons[2] = {0, 0};
    int ncolons = 0;
    if (!is(Tok::Colon)) index[0] = parseRhs();
    if (is(Tok::Colon)) {
      while (is(Tok::Colon) && ncolons < 2) {
        colons[ncolons++] = tok_.offset;
        next();
        // ncolons was raised just above, so the expression after the first colon lands in index[1]
        // and the one after the second in index[2]. a[:2] leaves index[0] at -1, which is fine;
        // a[::3] leaves index[1] at -1, which is reported below.
        if (!is(Tok::Colon) && !is(Tok::RBrack) && !is(Tok::Eof)) index[ncolons] = parseRhs();
      }
    } else if (is(Tok::Comma)) {
      while (is(Tok::Comma)) {
        next();
        if (!is(Tok::RBrack) && !is(Tok::Eof)) parseType();
      }
    }
    --exprLevel_;
    expect(Tok::RBrack);
    if (ncolons == 2) {
      if (index[1] < 0) {
        error(colons[0], "middle index required in 3-index slice");
      } else if (index[2] < 0) {
        error(colons[1], "final index required in 3-index slice");
      }
    }
    return add(ncolons > 0 ? NodeKind::Slice : NodeKind::Index, posOf(x));
  }

  int32_t parseCallOrConversion(int32_t fun) {
    expect(Tok::LParen);
    ++exprLevel_;
    bool ellipsis = false;
    // After '...' the loop ends, as a spread argument must be the last; one trailing comma is
    // still taken before that.
    while (!is(Tok::RParen) && !is(Tok::Eof) && !ellipsis) {
      parseRhs();  // builtins may take a type: new(T)
      if (is(Tok::Ellipsis)) {
        ellipsis = true;
        next();
      }
      if (!atComma("argument list", Tok::RParen)) break;
      next();
    }
    --exprLevel_;
    expectClosing(Tok::RParen, "argument list");
    return add(NodeKind::Call, posOf(fun));
  }

  void parseValue() {
    if (is(Tok::LBrace)) {
      parseLiteralValue(-1);
    } else {
      parseExpr();
    }
  }

  // A type of -1 stands for an inner literal without its own type, like {1, 2} in [][]int{{1, 2}},
  // which is then placed at its '{'.
  int32_t parseLiteralValue(int32_t type) {
    Nesting nesting(*this);
    nesting.enter();
    const uint32_t lbrace = expect(Tok::LBrace);
    ++exprLevel_;
    while (!is(Tok::RBrace) && !is(Tok::Eof)) {
      parseValue();
      if (is(Tok::Colon)) {
        next();
        parseValue();
      }
      if (!atComma("composite literal", Tok::RBrace)) break;
      next();
    }
    --exprLevel_;
    expectClosing(Tok::RBrace, "composite literal");
    return add(NodeKind::CompositeLit, type >= 0 ? posOf(type) : lbrace);
  }

  int32_t parsePrimaryExpr(int32_t x) {
    if (x < 0) x = parseOperand();
    Nesting nesting(*this);
    for (;;) {
      nesting.enter();
      switch (tok_.tok) {
        case Tok::Period:
          next();
          if (is(Tok::Ident)) {
            parseIdent();
            x = add(NodeKind::Selector, posOf(x));
          } else if (is(Tok::LParen)) {
            x = parseTypeAssertion(x);
          } else {
            errorExpected(tok_.offset, "selector or type assertion");
            return x;
          }
          break;
        case Tok::LBrack: x = parseIndexOrSliceOrInstance(x); break;
        case Tok::LParen: x = parseCallOrConversion(x); break;
        case Tok::LBrace: {
          // '{' opens a composite literal only after something that can be
          // its type.
          const int32_t t = unparen(x);
          // Judged by what is inside any parentheses, so that (T){1} gets the specific message
          // below and doesn't just stop at the '{'.
          switch (kindOf(t)) {
            case NodeKind::Bad: case NodeKind::Ident: case NodeKind::Selector: case NodeKind::Index:
              if (exprLevel_ < 0) return x;
              break;
            case NodeKind::ArrayType: case NodeKind::StructType: case NodeKind::MapType: break;
            // Leaves the '{' unread, so 1{2} ends the expression after 1 and parse() fails on the
            // brace.
            default: return x;
          }
          if (t != x) {
            error(posOf(t), "cannot parenthesize type in composite literal");
            return x;
          }
          x = parseLiteralValue(x);
          break;
        }
        default: return x;
      }
    }
  }

  int32_t parseUnaryExpr() {
    Nesting nesting(*this);
    nesting.enter();
    const uint32_t pos = tok_.offset;
    switch (tok_.tok) {
      case Tok::Add: case Tok::Sub: case Tok::Not: case Tok::Xor: case Tok::And: case Tok::Tilde: {
        const Tok op = tok_.tok;
        next();
        const int32_t x = parseUnaryExpr();
        return add(NodeKind::Unary, pos, x, -1, op);
      }
      case Tok::Arrow: {
        // A receive, or a receive-only channel type.
        next();
        const int32_t x = parseUnaryExpr();
        // In <-chan int the arrow is already consumed when chan int comes back as a ChanType, so
        // the whole is a type and not a receive.
        if (kindOf(x) == NodeKind::ChanType) return x;
        return add(NodeKind::Unary, pos, x, -1, Tok::Arrow);
      }
      case Tok::Mul: {
        next();
        const int32_t x = parseUnaryExpr();
        return add(NodeKind::Star, pos, x);
      }
      default: return parsePrimaryExpr(-1);
    }
  }

  int32_t parseBinaryExpr(int32_t x, int prec1) {
    if (x < 0) x = parseUnaryExpr();
    Nesting nesting(*this);
    for (;;) {
      nesting.enter();
      Tok op = tok_.tok;
      if (inRhs_ && op == Tok::Assign) op = Tok::Eql;  // so "a = b" reads as a misspelt "=="
      const int prec = precedence(op);
      // Leaves a weaker operator unread for the caller's loop, whose own limit is lower.
      if (prec < prec1) return x;
      const uint32_t start = posOf(x);
      // op may have been changed to '==' above while the token is still '='; expect then fails and
      // names '==' as the expected operator.
      expect(op);
      // prec + 1 makes equal operators group to the left: in 8 - 3 - 2 the right side stops at the
      // second '-', giving (8 - 3) - 2. In 1 + 2 * 3 the right side takes 2 * 3 whole, because '*'
      // binds tighter.
      const int32_t y = parseBinaryExpr(-1, prec + 1);
      x = add(NodeKind::Binary, start, x, y, op);
    }
  }

  int32_t parseExpr() { return parseBinaryExpr(-1, 1); }

  // Restores the old flag, as calls nest. parse() comes in through here, so the flag is set for
  // the whole expression, plain parseExpr calls included.
  int32_t parseRhs() {
    const bool old = inRhs_;
    inRhs_ = true;
    const int32_t x = parseExpr();
    inRhs_ = old;
    return x;
  }

  GoScanner scanner_;
  Token tok_;
  std::vector<Node> nodes_;
  int nestLevel_ = 0;
  int exprLevel_ = 0;
  bool inRhs_ = false;
};

}  // namespace

// Nodes hold views into src, so the text behind src must outlive the returned tree.
platform::Result<GoExpr> parseGoExpr(std::string_view src) { return Parser(src).parse(); }

}  // namespace orbilune::service::skill::tools::goexpr
