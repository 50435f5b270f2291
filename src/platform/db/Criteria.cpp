// Filter and find criteria: the text form callers build, parsed once into a
// small tree and evaluated against rows in memory. Nothing here ever reaches SQL.
//
// Grammar (keywords in any letter case):
//   expr    := term { OR term }
//   term    := factor { AND factor }
//   factor  := NOT factor | '(' expr ')' | cond
//   cond    := field op value | field [NOT] LIKE text | field IS [NOT] NULL
//   field   := name | [name with blanks]
//   op      := = | <> | != | < | > | <= | >=
//   value   := number | 'text' | #date# | {d 'date'} | {ts 'date time'} | Null | True | False
// Dates inside # or quotes are read as yyyy-mm-dd [hh:mm[:ss]] or day first
// (d.m.yyyy, d/m/yyyy), the way this program writes them.

#include "RecordsetPrivate.h"
#include "Command.h"
#include "Like.h"

#include <QRegularExpression>
#include <QSet>

namespace kovra::db {

namespace {

constexpr long ErrBadCriteria = 3001;   // the provider's "arguments of the wrong type / out of range"

// Both throwing helpers are noreturn, and callers lean on that: branches of CmpNode::eval() that
// end in badCriteria() leave rhs unassigned, and Lexer::next() has no return after its last
// fail().
[[noreturn]] void badCriteria(const QString &text, const QString &why)
{
    throw kovra::Error(ErrBadCriteria,
                       QStringLiteral("Neispravan uslov \"%1\": %2").arg(text, why));
}

// Raised while a row is evaluated, not while the text is parsed, because the parser knows no
// recordset. A criterion naming an unknown field therefore parses, and fails at the first row
// whose evaluation reaches that field.
[[noreturn]] void unknownField(const QString &name)
{
    throw kovra::Error(kovra::ErrNo::ItemNotFound,
                       QStringLiteral("Polje \"%1\" ne postoji u skupu zapisa").arg(name));
}

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// raw is also filled for numbers and dates, because a text field is compared with the token as
// typed: against a text field, 1.50 is the text "1.50", not the number 1.5.
struct Literal {
    enum Type { Number, Text, Date, Null, Bool } type = Null;
    QString raw;          // the token as written (text without quotes)
    kovra::Value number;  // Number: exact where possible
    QDateTime date;       // Date
    bool flag = false;    // Bool
};

// Nodes are filled in by the parser and afterwards held only through pointers to const, so
// evaluation changes nothing in the tree and copies of a predicate can share it.
struct Node {
    virtual ~Node() = default;
    virtual bool eval(const RowView &r) const = 0;
};
using NodePtr = std::shared_ptr<const Node>;

// A whole run of And (or of Or) is one node: long generated filters stay flat.
struct AndNode : Node {
    std::vector<NodePtr> parts;
    bool eval(const RowView &r) const override
    {
        // Stops at the first part that is false, in the order written. A later part with an
        // unknown field or a value of the wrong type raises no error for a row already decided
        // here. The parser builds this node only with two or more parts.
        for (const NodePtr &p : parts)
            if (!p->eval(r))
                return false;
        return true;
    }
};
struct OrNode : Node {
    std::vector<NodePtr> parts;
    bool eval(const RowView &r) const override
    {
        // Stops at the first part that is true, so the parts after it are not evaluated for that
        // row.
        for (const NodePtr &p : parts)
            if (p->eval(r))
                return true;
        return false;
    }
};

// Parentheses and Not nest; deeper than this a criterion is refused rather
// than risking the stack (filters the program builds nest a level or two).
constexpr int MaxNesting = 200;
struct NotNode : Node {
    NodePtr a;
    // Plain two-valued logic: the result is just flipped. For a row where a is null, "a = 1" is
    // false and so "NOT a = 1" is true, whereas "a <> 1" is false there.
    bool eval(const RowView &r) const override { return !a->eval(r); }
};

struct FieldRef {
    QString name;
    // Looks the name up again for each row, since the tree is not bound to one recordset. A
    // negative index means the row has no such field and ends in unknownField(), so callers may
    // use the result unchecked.
    int resolve(const RowView &r) const
    {
        const int i = r.fieldIndex(name);
        if (i < 0)
            unknownField(name);
        return i;
    }
};

// Serves both "IS [NOT] NULL" and "= Null" / "<> Null". wantNull is the answer isNullOrEmpty()
// must give for the row to match.
struct NullNode : Node {
    FieldRef f;
    bool wantNull = true;
    bool eval(const RowView &r) const override { return r.value(f.resolve(r)).isNullOrEmpty() == wantNull; }
};

struct LikeNode : Node {
    FieldRef f;
    QRegularExpression re;
    bool negate = false;
    bool eval(const RowView &r) const override
    {
        const kovra::Value v = r.value(f.resolve(r));
        // Must come before the negation: a null or empty value matches neither LIKE nor NOT LIKE.
        // Without this line NOT LIKE would accept such rows whenever the pattern fails to match.
        if (v.isNullOrEmpty())
            return false;
        return re.match(v.toString()).hasMatch() != negate;
    }
};

enum class Cls { Text, Number, Date, Bool };

// Chooses how two values are compared. The field's declared type decides first; only a type
// outside the known groups falls back to the kind of the value at hand. Boolean has to be tested
// before isNumberType(), which counts it as a number too.
Cls classOf(int adoType, const kovra::Value &v)
{
    if (adoType == AdoType::Boolean)
        return Cls::Bool;
    if (isTextType(adoType))
        return Cls::Text;
    if (isDateType(adoType))
        return Cls::Date;
    if (isNumberType(adoType))
        return Cls::Number;
    switch (v.kind()) {
    case kovra::Value::Kind::Bool: return Cls::Bool;
    case kovra::Value::Kind::Int:
    case kovra::Value::Kind::Double:
    case kovra::Value::Kind::Money: return Cls::Number;
    case kovra::Value::Kind::Date: return Cls::Date;
    default: return Cls::Text;
    }
}

// Turns a three-way result (negative, zero, positive) into the answer for one operator: with c =
// -1, Lt, Le and Ne hold and the other three do not.
bool applyOp(Op op, int c)
{
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    }
    return false;
}

// Needs only operator< of the type, and returns exactly -1, 0 or 1.
template <typename T> int cmp3(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Folds both ways a reading can fail, a kovra::Error and an invalid QDateTime, into nullopt, so
// that each caller can word its own refusal with the criterion in it.
std::optional<QDateTime> readDate(const QString &text)
{
    try {
        const kovra::Value v(text.trimmed());
        const QDateTime dt = v.toDateTime();
        if (dt.isValid())
            return dt;
    } catch (const kovra::Error &) {
    }
    return std::nullopt;
}

struct CmpNode : Node {
    FieldRef f;
    Op op = Op::Eq;
    Literal lit;
    QString text;   // the whole criterion, for messages

    // The field, not the literal, decides the kind of comparison, and the literal is converted to
    // suit. Type mismatches therefore surface here, per row, and not in the parser; this is why
    // the node carries the whole criterion text for its messages.
    bool eval(const RowView &r) const override
    {
        const int i = f.resolve(r);
        const kovra::Value v = r.value(i);
        // A null or empty value satisfies no comparison, not even <>. Such rows are found through
        // NullNode. Returning here also means that a literal of the wrong type is not reported for
        // these rows.
        if (v.isNullOrEmpty())
            return false;
        switch (classOf(r.fieldInfo(i).type, v)) {
        case Cls::Text: {
            const QString lhs = v.toString();
            return applyOp(op, compareText(lhs, lit.raw));
        }
        case Cls::Bool: {
            // Truth values are compared as -1 for true and 0 for false, on both sides. Any nonzero
            // number counts as true, so "f = 1", "f = -1" and "f = 5" select the same rows, and "f
            // < 0" selects the true ones. Text is accepted when it is numeric or spells true or
            // false; a date literal is refused.
            int rhs;
            if (lit.type == Literal::Bool)
                rhs = lit.flag ? -1 : 0;
            else if (lit.type == Literal::Number)
                rhs = lit.number.toDouble() != 0 ? -1 : 0;
            else if (lit.type == Literal::Text && kovra::Value(lit.raw).isNumeric())
                rhs = kovra::Value(lit.raw).toDouble() != 0 ? -1 : 0;
            else if (lit.type == Literal::Text && (lit.raw.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                                                   || lit.raw.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0))
                rhs = lit.raw.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? -1 : 0;
            else
                badCriteria(text, QStringLiteral("vrednost nije istog tipa kao polje %1").arg(f.name));
            const int lhs = v.toBool() ? -1 : 0;
            return applyOp(op, cmp3(lhs, rhs));
        }
        case Cls::Number: {
            kovra::Value rhs;
            if (lit.type == Literal::Number)
                rhs = lit.number;
            else if (lit.type == Literal::Bool)
                rhs = kovra::Value(lit.flag ? -1 : 0);
            else if (lit.type == Literal::Text) {
                const kovra::Value t(lit.raw.trimmed());
                if (!t.isNumeric())
                    badCriteria(text, QStringLiteral("vrednost nije broj, a polje %1 je brojčano").arg(f.name));
                bool plain = false;
                lit.raw.trimmed().toDouble(&plain);
                rhs = plain ? numberOf(lit.raw.trimmed()) : kovra::Value(t.toDouble());
            } else
                badCriteria(text, QStringLiteral("vrednost nije broj, a polje %1 je brojčano").arg(f.name));
            return applyOp(op, compareNumbers(v, rhs));
        }
        case Cls::Date: {
            QDateTime rhs;
            if (lit.type == Literal::Date)
                rhs = lit.date;
            else if (lit.type == Literal::Text) {
                // A quoted date is read again for each row, because only the field's type shows
                // that the text is meant as a date. A #date# or {d ...} literal was already read
                // by the parser.
                const auto d = readDate(lit.raw);
                if (!d)
                    badCriteria(text, QStringLiteral("vrednost nije datum, a polje %1 je datumsko").arg(f.name));
                rhs = *d;
            } else
                badCriteria(text, QStringLiteral("vrednost nije datum, a polje %1 je datumsko").arg(f.name));
            return applyOp(op, cmp3(v.toDateTime(), rhs));
        }
        }
        return false;
    }

    // Used for number tokens by the parser and for numeric text by eval(), so that 12.5 and '12.5'
    // compare alike against a number field.
    static kovra::Value numberOf(const QString &raw)
    {
        // Money keeps up to four decimals exactly; longer fractions and
        // numbers past the range of money compare as doubles.
        std::optional<kovra::Money> m;
        try {
            m = kovra::Money::parse(raw, QLocale::c());
        } catch (const kovra::MoneyOverflow &) {
        }
        bool ok = false;
        const double d = raw.toDouble(&ok);
        // Money is kept only when it gives the same double as the text itself. For "12.5" both are
        // 12.5 and the exact form is used; for "0.12345" an amount cut to four decimals would
        // differ, so the double is returned and no digits are lost.
        if (m && ok && m->toDouble() == d)
            return kovra::Value(*m);
        return kovra::Value(d);
    }

    // Compares exactly when both sides are whole numbers, money or Boolean, and as doubles as soon
    // as one side is a double. A whole field against the literal 3 normally compares as money,
    // since numberOf() prefers that form.
    static int compareNumbers(const kovra::Value &a, const kovra::Value &b)
    {
        using K = kovra::Value::Kind;
        const bool exactA = a.kind() == K::Int || a.kind() == K::Money || a.kind() == K::Bool;
        const bool exactB = b.kind() == K::Int || b.kind() == K::Money || b.kind() == K::Bool;
        if (exactA && exactB) {
            if (a.kind() != K::Money && b.kind() != K::Money)
                return cmp3(a.toInt(), b.toInt());
            // Converting to money can fail, for instance for a whole number beyond its range. The
            // failure is swallowed on purpose so that the comparison goes on with doubles rather
            // than ending the filter.
            try {
                return cmp3(a.toMoney(), b.toMoney());
            } catch (...) {
            }
        }
        return cmp3(a.toDouble(), b.toDouble());
    }
};

// ---- tokens

struct Token {
    // End is the default type, so a token that next() returns untouched marks the end of the text.
    // op has a meaning only for OpTok.
    enum Type { End, Name, Number, Text, Date, LParen, RParen, OpTok } type = End;
    QString text;
    Op op = Op::Eq;
};

class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // Returns one token and leaves m_i just behind it. At the end of the text it returns End, and
    // does so again on further calls, so the parser may look at its current token without checking
    // for the end first.
    Token next()
    {
        skipBlanks();
        Token t;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('(')) { ++m_i; t.type = Token::LParen; return t; }
        if (c == QLatin1Char(')')) { ++m_i; t.type = Token::RParen; return t; }
        if (c == QLatin1Char('=')) { ++m_i; t.type = Token::OpTok; t.op = Op::Eq; t.text = QStringLiteral("="); return t; }
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')) {
            t.type = Token::OpTok;
            // At the last character n is a null QChar, which equals none of the second characters
            // tested below. The two-character operators must be tested before the single < and >,
            // or "<=" would split into "<" and "=".
            const QChar n = m_i + 1 < m_s.size() ? m_s[m_i + 1] : QChar();
            if (c == QLatin1Char('<') && n == QLatin1Char('>')) { t.op = Op::Ne; m_i += 2; }
            else if (c == QLatin1Char('!') && n == QLatin1Char('=')) { t.op = Op::Ne; m_i += 2; }
            else if (c == QLatin1Char('<') && n == QLatin1Char('=')) { t.op = Op::Le; m_i += 2; }
            else if (c == QLatin1Char('>') && n == QLatin1Char('=')) { t.op = Op::Ge; m_i += 2; }
            else if (c == QLatin1Char('<')) { t.op = Op::Lt; ++m_i; }
            else if (c == QLatin1Char('>')) { t.op = Op::Gt; ++m_i; }
            else fail(QStringLiteral("nepoznat znak '!'"));
            return t;
        }
        if (c == QLatin1Char('\'')) {
            t.type = Token::Text;
            t.text = quoted();
            return t;
        }
        if (c == QLatin1Char('#')) {
            // The text between the marks is taken as it stands; whether it is a date is decided in
            // Parser::literal().
            const int end = m_s.indexOf(QLatin1Char('#'), m_i + 1);
            if (end < 0)
                fail(QStringLiteral("datum nije zatvoren znakom #"));
            t.type = Token::Date;
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        if (c == QLatin1Char('{')) {
            // ODBC escapes {d 'yyyy-mm-dd'}, {ts 'yyyy-mm-dd hh:mm:ss'}
            ++m_i;
            skipBlanks();
            int start = m_i;
            while (m_i < m_s.size() && m_s[m_i].isLetter())
                ++m_i;
            // The letters only have to be d or ts, in any case. Both forms give the same Date
            // token, and the quoted part is then read by the same readDate() as a #date#.
            const QString kind = m_s.mid(start, m_i - start).toLower();
            if (kind != QLatin1String("d") && kind != QLatin1String("ts"))
                fail(QStringLiteral("nepoznat oblik datuma {%1").arg(kind));
            skipBlanks();
            if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char('\''))
                fail(QStringLiteral("datum u {} mora biti pod navodnicima"));
            t.type = Token::Date;
            t.text = quoted();
            skipBlanks();
            if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char('}'))
                fail(QStringLiteral("datum nije zatvoren znakom }"));
            ++m_i;
            return t;
        }
        if (c == QLatin1Char('[')) {
            const int end = m_s.indexOf(QLatin1Char(']'), m_i + 1);
            if (end < 0)
                fail(QStringLiteral("ime polja nije zatvoreno znakom ]"));
            t.type = Token::Name;
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        // A sign or a point starts a number only when a digit or a point follows, so "-5", ".5"
        // and "-.5" come here, while a lone "-" falls through to the unknown character error. In
        // "a<-1" the "<" is already taken and "-1" arrives as one number.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) && m_i + 1 < m_s.size()
                            && (m_s[m_i + 1].isDigit() || m_s[m_i + 1] == QLatin1Char('.')))) {
            // [-+] digits [. digits] [e [-+] digits], scanned in place: a
            // pattern match here would look at the whole rest of the text
            // for every number of a long criterion.
            const int start = m_i;
            // Moves m_i over ASCII digits and returns how many there were. isDigit() alone also
            // accepts digits of other scripts; if a number starts with one, the count stays 0 and
            // the token is refused.
            auto digits = [&] {
                const int from = m_i;
                while (m_i < m_s.size() && m_s[m_i].isDigit() && m_s[m_i].unicode() < 128)
                    ++m_i;
                return m_i - from;
            };
            if (m_s[m_i] == QLatin1Char('-') || m_s[m_i] == QLatin1Char('+'))
                ++m_i;
            // Digits before and after the point are counted together: "5." and ".5" both have one
            // and pass, "-." has none and is refused.
            int count = digits();
            if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('.')) {
                ++m_i;
                count += digits();
            }
            if (count == 0)
                fail(QStringLiteral("neispravan broj"));
            if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('e') || m_s[m_i] == QLatin1Char('E'))) {
                const int mark = m_i;
                ++m_i;
                if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('-') || m_s[m_i] == QLatin1Char('+')))
                    ++m_i;
                if (digits() == 0)
                    m_i = mark;   // "1e" is a number followed by a name
            }
            t.type = Token::Number;
            t.text = m_s.mid(start, m_i - start);
            // A number must not run straight into a name, so "12abc" and "1and" are refused. "1e"
            // ends here as well: m_i was set back to the e, which is a letter.
            if (m_i < m_s.size() && (m_s[m_i].isLetter() || m_s[m_i] == QLatin1Char('_')))
                fail(QStringLiteral("neispravan broj"));
            return t;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const int start = m_i;
            // Points belong to the name, so "t.name" is one token and reaches the field lookup
            // whole.
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_')
                                        || m_s[m_i] == QLatin1Char('.')))
                ++m_i;
            t.type = Token::Name;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        fail(QStringLiteral("nepoznat znak '%1'").arg(c));
    }

    [[noreturn]] void fail(const QString &why) const { badCriteria(m_s, why); }

private:
    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }
    // Used for plain text and for the date inside braces. Leaves m_i behind the closing quote. For
    // 'it''s' the first inner quote sees another one after it, adds a single quote and skips the
    // second, giving it's; a text that ends before its closing quote is refused.
    QString quoted()
    {
        // at the opening quote; '' inside stands for one quote
        QString out;
        ++m_i;
        while (true) {
            if (m_i >= m_s.size())
                fail(QStringLiteral("tekst nije zatvoren navodnikom"));
            const QChar c = m_s[m_i++];
            if (c == QLatin1Char('\'')) {
                if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('\'')) {
                    out += c;
                    ++m_i;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    QString m_s;
    int m_i = 0;
};

// Only Name tokens can be keywords, so the quoted text 'and' stays a value.
bool isKeyword(const Token &t, const char *kw)
{
    return t.type == Token::Name && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
}

// Recursive descent with one token of lookahead: m_tok is the token not yet used, and each rule
// returns with m_tok on the first token after its own part. The depth of the calls follows the
// grammar: expr(), term(), factor(), then condition() or back to expr().
class Parser {
public:
    // Reads the first token at once, so a bad first character already throws from the constructor.
    // m_lex is initialized before the body runs, which advance() depends on.
    explicit Parser(const QString &s) : m_text(s), m_lex(s) { advance(); }

    NodePtr parseAll()
    {
        NodePtr n = expr();
        // expr() stops at the first token it cannot use. Without this check "a = 1 b = 2" would be
        // taken as "a = 1" and the rest silently dropped.
        if (m_tok.type != Token::End)
            m_lex.fail(QStringLiteral("višak teksta kod \"%1\"").arg(m_tok.text));
        return n;
    }

private:
    void advance() { m_tok = m_lex.next(); }

    // Counts the depth for as long as a factor() call is running, on normal return and on an
    // exception alike.
    struct Nest {
        Parser &p;
        explicit Nest(Parser &parser) : p(parser)
        {
            if (++p.m_depth > MaxNesting) {
                // A constructor that throws gets no destructor call, so the count has to be taken
                // back by hand before fail().
                --p.m_depth;
                p.m_lex.fail(QStringLiteral("uslov je previše složen (previše ugnježdenih zagrada ili Not)"));
            }
        }
        ~Nest() { --p.m_depth; }
    };

    NodePtr expr()
    {
        // AND binds tighter than OR because each operand is a whole term(): "a = 1 OR b = 2 AND c
        // = 3" becomes an OrNode of a = 1 and an AndNode of the other two. A single term is
        // returned as it is, without a wrapper.
        NodePtr a = term();
        if (!isKeyword(m_tok, "or"))
            return a;
        auto n = std::make_shared<OrNode>();
        n->parts.push_back(a);
        while (isKeyword(m_tok, "or")) {
            advance();
            n->parts.push_back(term());
        }
        return n;
    }
    NodePtr term()
    {
        NodePtr a = factor();
        if (!isKeyword(m_tok, "and"))
            return a;
        auto n = std::make_shared<AndNode>();
        n->parts.push_back(a);
        while (isKeyword(m_tok, "and")) {
            advance();
            n->parts.push_back(factor());
        }
        return n;
    }
    NodePtr factor()
    {
        // Both ways of nesting, NOT and parentheses, pass through factor(), so one guard here
        // bounds them, and with them the depth of the tree that eval() later walks. The innermost
        // condition takes a level too: 199 parentheses around "a = 1" reach 200 and pass, 200 of
        // them are refused.
        Nest guard(*this);
        if (isKeyword(m_tok, "not")) {
            advance();
            auto n = std::make_shared<NotNode>();
            // NOT takes the next factor only, so "NOT a = 1 AND b = 2" means (NOT a = 1) AND b =
            // 2.
            n->a = factor();
            return n;
        }
        if (m_tok.type == Token::LParen) {
            advance();
            NodePtr n = expr();
            if (m_tok.type != Token::RParen)
                m_lex.fail(QStringLiteral("nedostaje )"));
            advance();
            return n;
        }
        return condition();
    }

    NodePtr condition()
    {
        if (m_tok.type != Token::Name || isReserved(m_tok))
            m_lex.fail(QStringLiteral("očekuje se ime polja"));
        // The name must be copied before advance(), which overwrites m_tok. The same holds for op
        // further down.
        FieldRef f{m_tok.text};
        advance();
        if (isKeyword(m_tok, "is")) {
            advance();
            bool negate = false;
            if (isKeyword(m_tok, "not")) {
                negate = true;
                advance();
            }
            if (!isKeyword(m_tok, "null"))
                m_lex.fail(QStringLiteral("posle IS očekuje se Null"));
            advance();
            auto n = std::make_shared<NullNode>();
            n->f = f;
            n->wantNull = !negate;
            return n;
        }
        // A NOT behind the field name is allowed only before LIKE; the NOT in front of a condition
        // is handled in factor().
        bool notLike = false;
        if (isKeyword(m_tok, "not")) {
            advance();
            notLike = true;
            if (!isKeyword(m_tok, "like"))
                m_lex.fail(QStringLiteral("posle NOT očekuje se Like"));
        }
        if (isKeyword(m_tok, "like")) {
            advance();
            if (m_tok.type != Token::Text)
                m_lex.fail(QStringLiteral("posle Like očekuje se tekst pod navodnicima"));
            auto n = std::make_shared<LikeNode>();
            n->f = f;
            n->negate = notLike;
            // The pattern is turned into a regular expression once, here, and reused for each row.
            n->re = likeRegex(m_tok.text, false);
            advance();
            return n;
        }
        if (m_tok.type != Token::OpTok)
            m_lex.fail(QStringLiteral("očekuje se poređenje posle polja %1").arg(f.name));
        const Op op = m_tok.op;
        advance();
        Literal lit = literal();
        // "= Null" and "<> Null" become the same node as IS NULL and IS NOT NULL. CmpNode has no
        // handling for a Null literal and rejects null values outright, so this case must be taken
        // out before it is built.
        if (lit.type == Literal::Null) {
            if (op != Op::Eq && op != Op::Ne)
                m_lex.fail(QStringLiteral("Null se poredi samo sa = ili <>"));
            auto n = std::make_shared<NullNode>();
            n->f = f;
            n->wantNull = op == Op::Eq;
            return n;
        }
        auto n = std::make_shared<CmpNode>();
        n->f = f;
        n->op = op;
        n->lit = lit;
        n->text = m_text;
        return n;
    }

    // Reads the current token as a value and moves past it. Each branch that does not yield a
    // value ends in fail(), so the final advance() is reached only after a valid literal.
    Literal literal()
    {
        Literal l;
        switch (m_tok.type) {
        case Token::Number:
            l.type = Literal::Number;
            l.raw = m_tok.text;
            l.number = CmpNode::numberOf(m_tok.text);
            break;
        case Token::Text:
            l.type = Literal::Text;
            l.raw = m_tok.text;
            break;
        case Token::Date: {
            l.type = Literal::Date;
            l.raw = m_tok.text;
            // Read once at parse time, so a malformed #date# is refused even when there are no
            // rows to test.
            const auto d = readDate(m_tok.text);
            if (!d)
                m_lex.fail(QStringLiteral("\"%1\" nije datum").arg(m_tok.text));
            l.date = *d;
            break;
        }
        case Token::Name:
            if (isKeyword(m_tok, "null")) {
                l.type = Literal::Null;
            } else if (isKeyword(m_tok, "true") || isKeyword(m_tok, "false")) {
                l.type = Literal::Bool;
                l.flag = isKeyword(m_tok, "true");
                l.raw = m_tok.text;
            } else {
                m_lex.fail(QStringLiteral("\"%1\" nije vrednost (tekst mora biti pod navodnicima)").arg(m_tok.text));
            }
            break;
        default:
            m_lex.fail(QStringLiteral("očekuje se vrednost"));
        }
        advance();
        return l;
    }

    // Words that cannot start a condition as a field name, so that a slip such as "a = 1 AND OR b
    // = 2" is reported at the right place. True and False are not among them and may name a field.
    static bool isReserved(const Token &t)
    {
        return isKeyword(t, "and") || isKeyword(t, "or") || isKeyword(t, "not") || isKeyword(t, "like")
            || isKeyword(t, "is") || isKeyword(t, "null");
    }

    QString m_text;
    Lexer m_lex;
    Token m_tok;
    int m_depth = 0;
};

} // namespace

// ---- shared comparison helpers

bool isTextType(int t)
{
    return t == AdoType::Char || t == AdoType::WChar || t == AdoType::VarChar || t == AdoType::VarWChar
        || t == AdoType::LongVarChar || t == AdoType::LongVarWChar;
}

bool isDateType(int t)
{
    return t == AdoType::Date || t == AdoType::DBDate || t == AdoType::DBTime || t == AdoType::DBTimeStamp;
}

// Integer types only; Boolean, Currency and the decimal types, which isNumberType() accepts, are
// left out.
bool isWholeType(int t)
{
    switch (t) {
    case AdoType::SmallInt: case AdoType::Integer: case AdoType::TinyInt: case AdoType::UnsignedTinyInt:
    case AdoType::UnsignedSmallInt: case AdoType::UnsignedInt: case AdoType::BigInt:
    case AdoType::UnsignedBigInt:
        return true;
    default:
        return false;
    }
}

bool isNumberType(int t)
{
    switch (t) {
    case AdoType::SmallInt: case AdoType::Integer: case AdoType::Single: case AdoType::Double:
    case AdoType::Currency: case AdoType::Boolean: case AdoType::Decimal: case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt: case AdoType::UnsignedSmallInt: case AdoType::UnsignedInt:
    case AdoType::BigInt: case AdoType::UnsignedBigInt: case AdoType::Numeric: case AdoType::VarNumeric:
        return true;
    default:
        return false;
    }
}

int compareValues(const kovra::Value &a, const kovra::Value &b, int adoType)
{
    // Null or empty values come before all others and equal one another, which gives them a fixed
    // place in an order. This differs from CmpNode::eval(), where they match nothing.
    const bool na = a.isNullOrEmpty(), nb = b.isNullOrEmpty();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    switch (classOf(adoType, a)) {
    case Cls::Text: return kovra::compareText(a.toString(), b.toString());
    case Cls::Date: return cmp3(a.toDateTime(), b.toDateTime());
    // With true as -1, true comes before false, in line with the Boolean comparisons in criteria.
    case Cls::Bool: return cmp3(a.toBool() ? -1 : 0, b.toBool() ? -1 : 0);
    case Cls::Number: return CmpNode::compareNumbers(a, b);
    }
    return 0;
}

// ---- Criteria

Criteria Criteria::parse(const QString &text)
{
    Criteria c;
    c.m_text = text;
    // Blank text is not an error: the result keeps the text but has no predicate set.
    if (text.trimmed().isEmpty())
        return c;
    NodePtr root;
    try {
        // The parser and its lexer are temporary; only the tree outlives this statement.
        // Construction belongs inside the try because it already reads the first token.
        root = Parser(text).parseAll();
    } catch (const kovra::Error &) {
        throw;
    } catch (const std::exception &e) {
        // Only the criteria error leaves the parser, whatever went wrong inside.
        badCriteria(text.left(200), QString::fromUtf8(e.what()));
    }
    // The lambda holds the root by shared pointer, so the tree lives as long as any copy of the
    // predicate. Calling it can still throw, for an unknown field or a literal that does not suit
    // the field's type.
    c.m_pred = [root](const RowView &r) { return root->eval(r); };
    return c;
}

// Takes a ready-made test in place of a parsed text, so m_text is not set.
Criteria Criteria::fromPredicate(RowPredicate p)
{
    Criteria c;
    c.m_pred = std::move(p);
    return c;
}

Criteria Criteria::fromBookmarks(const QList<Bookmark> &bookmarks)
{
    // The set is copied into the predicate, so later changes to the list have no effect, and each
    // row costs one hash lookup however long the list is. Duplicates collapse, and an empty list
    // matches no row.
    const QSet<Bookmark> set(bookmarks.begin(), bookmarks.end());
    return fromPredicate([set](const RowView &r) { return set.contains(r.bookmark()); });
}

} // namespace kovra::db
