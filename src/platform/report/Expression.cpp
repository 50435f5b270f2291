/*
 * Turns the text of a report expression into a tree of nodes and works that tree out against one
 * row or a range of rows. Expression::parse has the Lexer cut the whole text into tokens, then the
 * Parser builds the nodes, one method per precedence level. Expression::evaluate walks the
 * finished tree through eval(), which hands functions to call() and aggregate() and operators to
 * binaryOp() and arith(). A tree can be evaluated again for row after row, and the one thing that
 * changes in it is the column cache of its Name nodes. Both entry points run inside asReportError,
 * so what goes wrong in either reaches the caller as a ReportError.
 */
#include "Expression.h"
#include "platform/types/Collation.h"
#include "Format.h"
#include "ReportError.h"

#include "platform/db/Like.h"
#include "platform/types/Error.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kovra::report {

using kovra::Money;
using kovra::Value;

// ---------------------------------------------------------------- nodes

struct Expression::Node {
    // Chain: args[0] op[0] args[1] op[1] ... worked left to right, so a long
    // flat run of one precedence level is one node, not a deep tree.
    // "IS NULL"/"IS NOT NULL" in ops take no operand.
    enum Type { Literal, Name, Unary, Binary, Call, Chain };
    // The Literal default matters: True, False, Null and the argument of Count(*) set just the
    // literal and leave the type as it is here.
    Type type = Literal;
    // ops[k] is applied to the result so far. "a = b Is Null" gives ops {"=", "IS NULL"} and args
    // {a, b}, so positions in ops and args can drift apart.
    std::vector<QString> ops;   // Chain
    // Has the same length as ops, since ChainBuilder::add pushes to both. Arithmetic operators are
    // stored as OpOther.
    std::vector<quint8> opCodes;   // Chain: ops as OpCode, read once at parse
    // FnOther means that call() has to find the function by its name.
    quint8 fn = 0;                 // Call: the function as FnCode
    Value literal;
    QString name;          // Name: the reference; Call: function (upper case); Unary/Binary: operator
    std::vector<std::shared_ptr<const Node>> args;
    // Name resolution cache (single-threaded engine).
    mutable const DataSource *cachedFor = nullptr;
    // -1 means that the source has no such column. This answer is cached too, so a name that is a
    // parameter or field doesn't search the columns again for each row. The cache is keyed by the
    // source's address, so the column positions of a source must not move between evaluations.
    mutable int cachedColumn = -1;
};

using NodePtr = std::shared_ptr<const Expression::Node>;

namespace {

// Operators and functions are told apart by number while rows are worked
// through: the texts are compared once, when the expression is read.
enum OpCode : quint8 { OpOther, OpAnd, OpOr, OpIsNull, OpIsNotNull, OpConcat, OpLike, OpEq, OpNe, OpLt, OpGt, OpLe, OpGe };
// Functions not listed here share FnOther. The five aggregates share one code because aggregate()
// tells them apart by name.
enum FnCode : quint8 { FnOther, FnAggregate, FnPage, FnPages, FnIIf, FnNz, FnFormat };

quint8 opCode(const QString &op)
{
    static const QHash<QString, quint8> codes = {
        {QStringLiteral("AND"), OpAnd},   {QStringLiteral("OR"), OpOr},   {QStringLiteral("IS NULL"), OpIsNull},
        {QStringLiteral("IS NOT NULL"), OpIsNotNull}, {QStringLiteral("&"), OpConcat}, {QStringLiteral("LIKE"), OpLike},
        {QStringLiteral("="), OpEq},      {QStringLiteral("<>"), OpNe},   {QStringLiteral("<"), OpLt},
        {QStringLiteral(">"), OpGt},      {QStringLiteral("<="), OpLe},   {QStringLiteral(">="), OpGe},
    };
    return codes.value(op, OpOther);
}

// Expects the name in upper case. The names of the aggregates have to agree with isAggregate(),
// which the parser uses for its checks while evaluation goes by this code.
quint8 fnCode(const QString &f)
{
    static const QHash<QString, quint8> codes = {
        {QStringLiteral("SUM"), FnAggregate}, {QStringLiteral("COUNT"), FnAggregate}, {QStringLiteral("AVG"), FnAggregate},
        {QStringLiteral("MIN"), FnAggregate}, {QStringLiteral("MAX"), FnAggregate},   {QStringLiteral("PAGE"), FnPage},
        {QStringLiteral("PAGES"), FnPages},   {QStringLiteral("IIF"), FnIIf},         {QStringLiteral("NZ"), FnNz},
        {QStringLiteral("FORMAT"), FnFormat},
    };
    return codes.value(f, FnOther);
}

// Leaves by throwing, and noreturn lets functions with a result, such as arith() and primary(),
// end in a call to it.
[[noreturn]] void fail(const QString &why)
{
    throw ReportError(ReportErr::BadScript, QStringLiteral("Neispravan izraz: ") + why);
}

// Throws the general Error because the text of the expression isn't known at this depth.
// asReportError recognises the Overflow number and builds the message with the text in it.
[[noreturn]] void overflow()
{
    throw kovra::Error(kovra::ErrNo::Overflow, QStringLiteral("Overflow"));
}

// Parentheses, Not, signs and ^ nest; past this depth an expression is
// refused rather than risking the stack (report expressions nest a few levels).
constexpr int MaxNesting = 200;

// ---------------------------------------------------------------- tokenizer

struct Token {
    // End is the default kind, so a plain Token{} is the end marker the Lexer appends.
    enum Kind { End, Number, Text, Date, Ident, Op, LParen, RParen, Comma } kind = End;
    QString text;
    Value value;
};

// Reads the text once from left to right, with m_i on the next unread character. Each branch of
// run() must move m_i forward or throw, otherwise the loop would not end.
class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}
    // The list closes with an End token. The parser depends on it: peek() always has a token to
    // look at, and each place that could take End goes on to fail().
    QList<Token> run()
    {
        QList<Token> out;
        for (;;) {
            skipBlanks();
            if (m_i >= m_s.size()) {
                out.append(Token{});
                return out;
            }
            const QChar c = m_s.at(m_i);
            // A dot starts a number just when a digit follows, so ".5" is a number while a lone
            // "." drops to the operator branch and is refused.
            if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit())) {
                out.append(number());
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                out.append(text(c));
            } else if (c == QLatin1Char('#')) {
                out.append(date());
            } else if (c == QLatin1Char('[')) {
                // The name runs to the first ], so it may hold spaces and operator signs but no ]
                // of its own. An empty [] gets through here and is refused in primary().
                const int end = m_s.indexOf(QLatin1Char(']'), m_i);
                if (end < 0)
                    fail(QStringLiteral("nezatvorena zagrada ["));
                Token t;
                t.kind = Token::Ident;
                t.text = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
                t.value = Value(true);   // marks a bracketed name: never a keyword
                m_i = end + 1;
                out.append(t);
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                int j = m_i;
                while (j < m_s.size() && (m_s.at(j).isLetterOrNumber() || m_s.at(j) == QLatin1Char('_')))
                    ++j;
                Token t;
                t.kind = Token::Ident;
                t.text = m_s.mid(m_i, j - m_i);
                m_i = j;
                // The value stays empty, which is how isKeyword() and primary() tell a plain word
                // from a bracketed name.
                out.append(t);
            } else if (c == QLatin1Char('(')) {
                out.append(Token{Token::LParen, QStringLiteral("("), {}});
                ++m_i;
            } else if (c == QLatin1Char(')')) {
                out.append(Token{Token::RParen, QStringLiteral(")"), {}});
                ++m_i;
            } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
                // A semicolon is taken as a comma, so IIF(a;b;c) and IIF(a,b,c) give the same
                // tokens.
                out.append(Token{Token::Comma, QStringLiteral(","), {}});
                ++m_i;
            } else {
                // The two-character operators must stay in front. With "<" tested first, "<="
                // would be read as "<" followed by "=".
                static const QStringList ops = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                                QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                                                QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"),
                                                QStringLiteral("/"), QStringLiteral("\\"), QStringLiteral("^"),
                                                QStringLiteral("&")};
                bool found = false;
                for (const QString &op : ops) {
                    if (m_s.mid(m_i, op.size()) == op) {
                        out.append(Token{Token::Op, op, {}});
                        m_i += int(op.size());
                        found = true;
                        break;
                    }
                }
                if (!found)
                    fail(QStringLiteral("nedozvoljen znak '%1'").arg(c));
            }
        }
    }

private:
    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
    }
    // Takes digits and at most one dot. "1.2.3" becomes 1.2 and then .3, and the parser refuses
    // the second number as unexpected.
    Token number()
    {
        int j = m_i;
        bool dot = false;
        while (j < m_s.size() && (m_s.at(j).isDigit() || (m_s.at(j) == QLatin1Char('.') && !dot))) {
            if (m_s.at(j) == QLatin1Char('.'))
                dot = true;
            ++j;
        }
        const QString t = m_s.mid(m_i, j - m_i);
        m_i = j;
        Token tok;
        tok.kind = Token::Number;
        tok.text = t;
        if (dot) {
            // Decimal literals are exact amounts when they fit four decimals.
            const auto m = Money::parse(t, QLocale::c());
            // Counts the digits after the dot: 12.345 has three and becomes Money, 0.12345 has
            // five and becomes a double, as it would lose its last digit in four decimals.
            if (m && t.section(QLatin1Char('.'), 1).size() <= 4)
                tok.value = Value(*m);
            else
                tok.value = Value(t.toDouble());
        } else {
            bool ok = false;
            const long long v = t.toLongLong(&ok);
            // A whole number too long for 64 bits becomes a double instead of an error.
            tok.value = ok ? Value(v) : Value(t.toDouble());
        }
        return tok;
    }
    // Either quote may open a text, and the other kind is then an ordinary character inside it.
    Token text(QChar quote)
    {
        QString out;
        int j = m_i + 1;
        for (;;) {
            if (j >= m_s.size())
                fail(QStringLiteral("nezavrsen tekst"));
            if (m_s.at(j) == quote) {
                // A doubled quote stands for one quote in the text: 'a''b' gives a'b. The
                // character after the quote has to be looked at before the text can be taken as
                // closed.
                if (j + 1 < m_s.size() && m_s.at(j + 1) == quote) {
                    out += quote;
                    j += 2;
                    continue;
                }
                break;
            }
            out += m_s.at(j++);
        }
        m_i = j + 1;
        Token t;
        t.kind = Token::Text;
        t.value = Value(out);
        return t;
    }
    // Tries ISO date with time, then an ISO date alone, then day.month.year, so #5.3.2024# is 5
    // March 2024. A date without a time stands for midnight.
    Token date()
    {
        const int end = m_s.indexOf(QLatin1Char('#'), m_i + 1);
        if (end < 0)
            fail(QStringLiteral("nezavrsen datum"));
        const QString t = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
        m_i = end + 1;
        QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, QStringLiteral("d.M.yyyy")), QTime(0, 0));
        if (!dt.isValid())
            fail(QStringLiteral("neispravan datum #%1#").arg(t));
        Token tok;
        tok.kind = Token::Date;
        tok.value = Value(dt);
        return tok;
    }

    QString m_s;
    int m_i = 0;
};

// ---------------------------------------------------------------- parser

const QHash<QString, QPair<int, int>> &functions()
{
    // name -> (min args, max args)
    static const QHash<QString, QPair<int, int>> f = {
        {QStringLiteral("SUM"), {1, 1}},     {QStringLiteral("COUNT"), {0, 1}}, {QStringLiteral("AVG"), {1, 1}},
        {QStringLiteral("MIN"), {1, 1}},     {QStringLiteral("MAX"), {1, 1}},   {QStringLiteral("PAGE"), {0, 0}},
        {QStringLiteral("PAGES"), {0, 0}},   {QStringLiteral("FORMAT"), {1, 2}}, {QStringLiteral("IIF"), {3, 3}},
        {QStringLiteral("NZ"), {1, 2}},      {QStringLiteral("DATE"), {0, 0}},  {QStringLiteral("NOW"), {0, 0}},
        {QStringLiteral("YEAR"), {1, 1}},    {QStringLiteral("MONTH"), {1, 1}}, {QStringLiteral("DAY"), {1, 1}},
        {QStringLiteral("DATESERIAL"), {3, 3}}, {QStringLiteral("LEFT"), {2, 2}}, {QStringLiteral("RIGHT"), {2, 2}},
        {QStringLiteral("MID"), {2, 3}},     {QStringLiteral("LEN"), {1, 1}},   {QStringLiteral("TRIM"), {1, 1}},
        {QStringLiteral("UCASE"), {1, 1}},   {QStringLiteral("LCASE"), {1, 1}}, {QStringLiteral("CSTR"), {1, 1}},
        {QStringLiteral("CDBL"), {1, 1}},    {QStringLiteral("CCUR"), {1, 1}},  {QStringLiteral("CINT"), {1, 1}},
        {QStringLiteral("ABS"), {1, 1}},     {QStringLiteral("ROUND"), {1, 2}},
    };
    // Names missing from this table are refused while parsing. A new function therefore needs an
    // entry here as well as a branch in call().
    return f;
}

// Decides what may not be nested and what sets usesAggregates. It must list the same names that
// fnCode() maps to FnAggregate.
bool isAggregate(const QString &f)
{
    return f == QLatin1String("SUM") || f == QLatin1String("COUNT") || f == QLatin1String("AVG")
        || f == QLatin1String("MIN") || f == QLatin1String("MAX");
}

class Parser {
public:
    Parser(QList<Token> toks) : m_t(std::move(toks)) {}
    // Expects to stand on the End token afterwards. Without that check "1 2" would be accepted and
    // the 2 silently dropped.
    NodePtr parseAll()
    {
        NodePtr n = orExpr();
        if (peek().kind != Token::End)
            fail(QStringLiteral("visak teksta kod '%1'").arg(peek().text));
        return n;
    }
    // Set when PAGES is read, with or without parentheses, and copied into the Expression by
    // parse().
    bool usesPages = false;
    // Set when any of the aggregate functions is read.
    bool usesAggregates = false;

private:
    const Token &peek() const { return m_t.at(m_i); }
    // Steps past the token without a bounds check. It relies on callers that may have taken End to
    // throw at once.
    Token take() { return m_t.at(m_i++); }
    // Bracketed names carry a value and so never match, which lets a column be called [And] or
    // [Mod].
    bool isKeyword(const char *kw) const
    {
        const Token &t = peek();
        return t.kind == Token::Ident && t.value.isEmpty() && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char *op) const { return peek().kind == Token::Op && peek().text == QLatin1String(op); }

    // Used for ^ alone; the other two-sided operators go into chains.
    static NodePtr binary(const QString &op, NodePtr a, NodePtr b)
    {
        auto n = std::make_shared<Expression::Node>();
        n->type = Expression::Node::Binary;
        n->name = op;
        n->args = {std::move(a), std::move(b)};
        return n;
    }
    static NodePtr unary(const QString &op, NodePtr a)
    {
        auto n = std::make_shared<Expression::Node>();
        n->type = Expression::Node::Unary;
        n->name = op;
        n->args = {std::move(a)};
        return n;
    }
    // Collects one precedence level's operands and operators into one node.
    struct ChainBuilder {
        // Stays null until the first operator arrives. A level that finds no operator hands its
        // operand up unchanged, so a plain column name doesn't end up wrapped in a node for each
        // level it passes.
        std::shared_ptr<Expression::Node> n;
        NodePtr first;
        explicit ChainBuilder(NodePtr a) : first(std::move(a)) {}
        // A null b stands for an operator without an operand, as with Is Null. ops still grows
        // then and args doesn't, which eval() allows for.
        void add(const QString &op, NodePtr b)
        {
            start();
            n->ops.push_back(op);
            n->opCodes.push_back(opCode(op));
            if (b)
                n->args.push_back(std::move(b));
        }
        NodePtr done() { return n ? NodePtr(n) : first; }

    private:
        void start()
        {
            if (n)
                return;
            n = std::make_shared<Expression::Node>();
            n->type = Expression::Node::Chain;
            n->args.push_back(first);
        }
    };
    // Counts one nesting level for as long as the guard lives, also when an exception unwinds the
    // parser.
    struct Nest {
        int &depth;
        explicit Nest(int &d) : depth(d)
        {
            // The count is taken back by hand before the throw, because the destructor doesn't run
            // for an object whose constructor failed.
            if (++depth > MaxNesting) {
                --depth;
                fail(QStringLiteral("izraz je previse slozen (previse ugnezdenih zagrada ili operatora)"));
            }
        }
        ~Nest() { --depth; }
    };

    // Parentheses and function arguments come back in here, so this is where their depth is
    // counted. unaryExpr() counts as well, which makes one pair of parentheses cost two levels:
    // the outermost expression uses 2, so 99 nested pairs reach the limit of 200.
    NodePtr orExpr()
    {
        Nest guard(m_depth);
        ChainBuilder c(andExpr());
        while (isKeyword("or")) {
            take();
            c.add(QStringLiteral("OR"), andExpr());
        }
        return c.done();
    }
    NodePtr andExpr()
    {
        ChainBuilder c(notExpr());
        while (isKeyword("and")) {
            take();
            c.add(QStringLiteral("AND"), notExpr());
        }
        return c.done();
    }
    // Binds looser than comparisons: Not a = b means Not (a = b). It calls itself for Not Not a
    // and so needs its own depth guard.
    NodePtr notExpr()
    {
        if (isKeyword("not")) {
            Nest guard(m_depth);
            take();
            return unary(QStringLiteral("NOT"), notExpr());
        }
        return compare();
    }
    // Comparisons form a chain from left to right. In "a = b Is Null" the test applies to the
    // result of a = b, not to b.
    NodePtr compare()
    {
        ChainBuilder c(concat());
        for (;;) {
            if (peek().kind == Token::Op
                && (peek().text == QLatin1String("=") || peek().text == QLatin1String("<>") || peek().text == QLatin1String("<")
                    || peek().text == QLatin1String(">") || peek().text == QLatin1String("<=") || peek().text == QLatin1String(">="))) {
                const QString op = take().text;
                c.add(op, concat());
            } else if (isKeyword("like")) {
                take();
                c.add(QStringLiteral("LIKE"), concat());
            } else if (isKeyword("is")) {
                take();
                bool neg = false;
                if (isKeyword("not")) {
                    take();
                    neg = true;
                }
                // After Is, just Null or Not Null is accepted; Is doesn't compare two values.
                if (!isKeyword("null"))
                    fail(QStringLiteral("posle 'Is' ocekuje se Null"));
                take();
                c.add(neg ? QStringLiteral("IS NOT NULL") : QStringLiteral("IS NULL"), nullptr);
            } else {
                return c.done();
            }
        }
    }
    // Binds looser than + and -, so "No " & 1 + 2 joins the text with 3.
    NodePtr concat()
    {
        ChainBuilder c(additive());
        while (isOp("&")) {
            take();
            c.add(QStringLiteral("&"), additive());
        }
        return c.done();
    }
    NodePtr additive()
    {
        ChainBuilder c(multiplicative());
        while (isOp("+") || isOp("-")) {
            const QString op = take().text;
            c.add(op, multiplicative());
        }
        return c.done();
    }
    NodePtr multiplicative()
    {
        ChainBuilder c(unaryExpr());
        for (;;) {
            if (isOp("*") || isOp("/") || isOp("\\")) {
                const QString op = take().text;
                c.add(op, unaryExpr());
            } else if (isKeyword("mod")) {
                take();
                c.add(QStringLiteral("MOD"), unaryExpr());
            } else {
                return c.done();
            }
        }
    }
    // ^ binds tighter than a sign in front of it, so -2 ^ 2 is -4. The exponent is read by this
    // same method, which allows 2 ^ -1 and groups to the right: 2 ^ 3 ^ 2 is 2 ^ 9, or 512.
    NodePtr unaryExpr()
    {
        Nest guard(m_depth);
        if (isOp("-")) {
            take();
            return unary(QStringLiteral("-"), unaryExpr());
        }
        // A leading plus leaves no node, so it doesn't turn a text into a number the way a minus
        // does.
        if (isOp("+")) {
            take();
            return unaryExpr();
        }
        NodePtr a = primary();
        if (isOp("^")) {
            take();
            a = binary(QStringLiteral("^"), a, unaryExpr());
        }
        return a;
    }
    // Reads one operand: a literal, an expression in parentheses, a function call or a name. The
    // order of the tests on a word matters, since constants and calls have to be recognised before
    // the word can pass as a name.
    NodePtr primary()
    {
        const Token t = take();
        auto n = std::make_shared<Expression::Node>();
        switch (t.kind) {
        case Token::Number:
        case Token::Text:
        case Token::Date:
            n->type = Expression::Node::Literal;
            n->literal = t.value;
            return n;
        case Token::LParen: {
            // Parentheses get no node of their own; the shape of the tree keeps the grouping.
            NodePtr inner = orExpr();
            if (take().kind != Token::RParen)
                fail(QStringLiteral("nedostaje )"));
            return inner;
        }
        case Token::Ident: {
            const bool bracketed = !t.value.isEmpty();
            const QString up = t.text.toUpper();
            if (!bracketed && up == QLatin1String("TRUE")) { n->literal = Value(true); return n; }
            if (!bracketed && up == QLatin1String("FALSE")) { n->literal = Value(false); return n; }
            if (!bracketed && up == QLatin1String("NULL")) { n->literal = Value::null(); return n; }
            // A word is a function when ( follows and it isn't bracketed. After a bracketed name
            // the ( is left over and gets refused.
            if (!bracketed && peek().kind == Token::LParen) {
                take();
                if (!functions().contains(up))
                    fail(QStringLiteral("nepoznata funkcija %1").arg(t.text));
                n->type = Expression::Node::Call;
                n->name = up;
                n->fn = fnCode(up);
                if (isAggregate(up)) {
                    // Refused at any depth inside the arguments, so SUM(IIF(MAX(x) > 1, 1, 0))
                    // fails here as well as SUM(MAX(x)).
                    if (m_inAggregate)
                        fail(QStringLiteral("zbir u zbiru nije dozvoljen"));
                    usesAggregates = true;
                }
                // The old state is put back after the arguments. Without that, the second call in
                // SUM(a) + SUM(b) would be taken as nested in the first.
                const bool wasIn = m_inAggregate;
                m_inAggregate = m_inAggregate || isAggregate(up);
                if (peek().kind != Token::RParen) {
                    for (;;) {
                        // Count(*) gets the constant 1 as its argument. It is never empty, so each
                        // row in the range is counted.
                        if (up == QLatin1String("COUNT") && isOp("*")) {
                            take();
                            auto one = std::make_shared<Expression::Node>();
                            one->literal = Value(1);
                            n->args.push_back(one);
                        } else {
                            n->args.push_back(orExpr());
                        }
                        if (peek().kind == Token::Comma) {
                            // After a comma another argument has to follow; for "f(a,)" orExpr()
                            // meets the ) and fails.
                            take();
                            continue;
                        }
                        break;
                    }
                }
                m_inAggregate = wasIn;
                if (take().kind != Token::RParen)
                    fail(QStringLiteral("nedostaje ) posle argumenata funkcije %1").arg(t.text));
                const auto range = functions().value(up);
                // call() relies on this check: it reads required arguments by position and tests
                // the count just for the optional ones.
                if (int(n->args.size()) < range.first || int(n->args.size()) > range.second)
                    fail(QStringLiteral("pogresan broj argumenata funkcije %1").arg(t.text));
                if (up == QLatin1String("PAGES"))
                    usesPages = true;
                return n;
            }
            // PAGE and PAGES also work without parentheses. A column with one of these names has
            // to be written in brackets.
            if (!bracketed && (up == QLatin1String("PAGE") || up == QLatin1String("PAGES"))) {
                n->type = Expression::Node::Call;
                n->name = up;
                n->fn = fnCode(up);
                if (up == QLatin1String("PAGES"))
                    usesPages = true;
                return n;
            }
            static const QStringList reserved = {QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"),
                                                 QStringLiteral("MOD"), QStringLiteral("LIKE"), QStringLiteral("IS")};
            // Gets here when an operator word stands where a value is expected, as in "a + And b".
            if (!bracketed && reserved.contains(up))
                fail(QStringLiteral("neocekivana rec %1").arg(t.text));
            if (t.text.isEmpty())
                fail(QStringLiteral("prazno ime"));
            n->type = Expression::Node::Name;
            n->name = t.text;
            return n;
        }
        case Token::End:
            fail(QStringLiteral("izraz se zavrsava prerano"));
        default:
            fail(QStringLiteral("neocekivano '%1'").arg(t.text));
        }
    }

    QList<Token> m_t;
    int m_i = 0;
    // Levels open at the moment, shared by all Nest guards of this parser.
    int m_depth = 0;
    // True while the arguments of an aggregate are read, including those of other functions inside
    // them.
    bool m_inAggregate = false;
};

// ---------------------------------------------------------------- arithmetic

int rank(const Value &v)
{
    // Ranks how wide a number is: 0 for whole numbers and booleans, 1 for Money, 2 for what has to
    // be handled as a double. The higher rank of two operands decides the kind of the result in
    // arith() and how compareValues() compares.
    switch (v.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Int: return 0;
    case Value::Kind::Money: return 1;
    default: return 2;
    }
}

// Numbers come back unchanged. Blank text counts as 0, other text must be numeric and becomes a
// double, and what is neither number, text nor date counts as 0.
Value asNumber(const Value &v)
{
    if (v.isNumber())
        return v;
    if (v.isText()) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return Value(0);
        if (!v.isNumeric())
            fail(QStringLiteral("tekst '%1' nije broj").arg(t));
        return Value(v.toDouble());
    }
    // A date becomes its number of days since 30 December 1899, so 1 January 1900 is 2. The time
    // of day is dropped.
    if (v.isDate())
        return Value(double(QDate(1899, 12, 30).daysTo(v.toDate())));
    return Value(0);
}

// Days a date may move in one step: well past any calendar a report shows.
constexpr double MaxDays = 1e7;

// The smallest 64-bit integer has no positive counterpart, and negating it would be undefined
// behaviour.
long long negated(long long x)
{
    if (x == std::numeric_limits<long long>::min())
        overflow();
    return -x;
}

// A count or position argument of a text function, held to what a text can have.
int textCount(const Value &v, long long least)
{
    // Out-of-range values are pulled to the nearest limit instead of failing: LEFT(x, -3) takes 0
    // characters and a MID start of 0 counts as 1.
    return int(std::clamp<long long>(v.toInt(), least, std::numeric_limits<int>::max()));
}

int intArg(const Value &v)
{
    // Unlike textCount() this refuses values outside int, because a clamped year, month or day
    // would give a different date without notice.
    const long long x = v.toInt();
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
        overflow();
    return int(x);
}

// The order of the cases decides the meaning: Null first, then dates, then joining two texts, and
// what remains is treated as numbers. Whole numbers stay whole for + - and *, Money with whole
// numbers gives Money, and a double on either side gives a double.
Value arith(const QString &op, const Value &a0, const Value &b0)
{
    if (a0.isNull() || b0.isNull())
        return Value::null();
    // Dates plus or minus days; date minus date in days.
    if (a0.isDate() && (op == QLatin1String("+") || op == QLatin1String("-")) && !b0.isDate()) {
        // Fractions of a day move the time: a date plus 1.5 is 36 hours later.
        const double days = asNumber(b0).toDouble() * (op == QLatin1String("+") ? 1 : -1);
        // Checked before the days are turned into milliseconds. At the limit of 1e7 days the
        // product is 8.64e14, which fits easily into 64 bits.
        if (!std::isfinite(days) || std::fabs(days) > MaxDays)
            overflow();
        return Value(a0.toDateTime().addMSecs(qint64(std::llround(days * 86400000.0))));
    }
    // The result is negative when the left date is the earlier one, and 12 hours count as 0.5.
    if (a0.isDate() && b0.isDate() && op == QLatin1String("-"))
        return Value(double(b0.toDateTime().msecsTo(a0.toDateTime())) / 86400000.0);
    // Two texts are joined even if both look like numbers: "1" + "2" is "12", while "1" + 2 is 3.
    if (op == QLatin1String("+") && a0.isText() && b0.isText())
        return Value(a0.toString() + b0.toString());
    const Value a = asNumber(a0), b = asNumber(b0);
    const int r = std::max(rank(a), rank(b));
    if (op == QLatin1String("+") || op == QLatin1String("-")) {
        const bool plus = op == QLatin1String("+");
        if (r == 0) {
            long long x = a.toInt(), y = b.toInt(), z = 0;
            // The builtins report when the 64-bit result wraps, so a sum too large becomes an
            // error and not a wrong figure.
            if (plus ? __builtin_add_overflow(x, y, &z) : __builtin_sub_overflow(x, y, &z))
                overflow();
            return Value(z);
        }
        if (r == 1)
            return Value(plus ? a.toMoney() + b.toMoney() : a.toMoney() - b.toMoney());
        return Value(plus ? a.toDouble() + b.toDouble() : a.toDouble() - b.toDouble());
    }
    if (op == QLatin1String("*")) {
        if (r == 0) {
            long long z = 0;
            if (__builtin_mul_overflow(a.toInt(), b.toInt(), &z))
                overflow();
            return Value(z);
        }
        if (r == 1) {
            // At rank 1 at least one side is Money. If the other isn't, it is a whole number, so
            // the amount is multiplied by an integer and never passes through a double.
            if (a.kind() == Value::Kind::Money && b.kind() == Value::Kind::Money)
                return Value(a.toMoney() * b.toMoney());
            return Value(a.kind() == Value::Kind::Money ? a.toMoney() * b.toInt() : b.toMoney() * a.toInt());
        }
        return Value(a.toDouble() * b.toDouble());
    }
    if (op == QLatin1String("/")) {
        if (b.toDouble() == 0.0)
            return Value::null();   // a report shows nothing rather than failing on one row
        if (a.kind() == Value::Kind::Money && rank(b) <= 1)
            return Value(a.toMoney().divDouble(b.toDouble()));
        return Value(a.toDouble() / b.toDouble());
    }
    if (op == QLatin1String("\\") || op == QLatin1String("MOD")) {
        const long long x = a.toInt(), y = b.toInt();
        if (y == 0)
            return Value::null();
        if (y == -1)   // x Mod -1 is 0; the smallest integer \ -1 has no result
            return Value(op == QLatin1String("MOD") ? 0LL : negated(x));
        return Value(op == QLatin1String("MOD") ? x % y : x / y);
    }
    // The result is a double even for whole operands.
    if (op == QLatin1String("^"))
        return Value(std::pow(a.toDouble(), b.toDouble()));
    fail(QStringLiteral("nepoznat operator %1").arg(op));
}

} // namespace

bool likeMatch(const QString &text, const QString &pattern)
{
    return kovra::db::likeRegex(pattern, true).match(text).hasMatch();
}

// Returns -1, 0 or 1 in the branches for dates and numbers, and otherwise what compareText gives,
// so callers should test just the sign. The kinds are tried from exact to loose.
int compareValues(const Value &a, const Value &b)
{
    // Null and empty values are equal to each other and come before everything else. This gives
    // them a fixed place in an ordering, while the comparison operators answer Null before they
    // get here.
    const bool an = a.isNullOrEmpty(), bn = b.isNullOrEmpty();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (a.isDate() && b.isDate()) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isNumber() && b.isNumber()) {
        // Whole numbers are compared as integers because a double can't tell neighbouring values
        // apart beyond 2^53.
        if (rank(a) == 0 && rank(b) == 0) {
            const long long x = a.toInt(), y = b.toInt();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (rank(a) <= 1 && rank(b) <= 1) {
            const Money x = a.toMoney(), y = b.toMoney();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A number against numeric text compares by value, so 9 is below "10". Two texts don't come in
    // here, even when both are numeric.
    if ((a.isNumber() && b.isText() && b.isNumeric()) || (b.isNumber() && a.isText() && a.isNumeric())) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // The rest is compared as text, including mixed kinds such as a date against a text.
    return kovra::compareText(a.toString(), b.toString());
}

namespace {

// Declared ahead because aggregate() and call() evaluate their arguments through eval(), which in
// turn calls them.
Value eval(const Expression::Node &n, const EvalScope &s);

// Evaluates the argument once for each position from aggFrom up to but not including aggTo and
// gathers the results in one pass.
Value aggregate(const Expression::Node &n, const EvalScope &s)
{
    const QString &f = n.name;
    // With no rows or no data source, COUNT is 0 and the other aggregates are Null.
    if (!s.rows || !s.data) {
        if (f == QLatin1String("COUNT"))
            return Value(0);
        return Value::null();
    }
    // Works on a copy of the scope, so moving the row doesn't disturb the caller's current row.
    // Page numbers and the lookup stay the same.
    EvalScope inner = s;
    long long count = 0;
    Value acc = Value::null();
    bool anyDouble = false;
    Money msum;
    double dsum = 0;
    for (int p = s.aggFrom; p < s.aggTo; ++p) {
        // The range counts positions in s.rows, and the entry found there is the row number in the
        // data source.
        inner.row = s.rows->at(p);
        const Value v = n.args.empty() ? Value(1) : eval(*n.args.front(), inner);
        // Empty values don't take part at all: over 10, Null and 20, COUNT(x) is 2 and AVG(x) is
        // 15.
        if (v.isNullOrEmpty())
            continue;
        ++count;
        if (f == QLatin1String("SUM") || f == QLatin1String("AVG")) {
            const Value x = asNumber(v);
            // The exact Money sum is kept until the first double turns up. The double sum has run
            // along from the first row, so the total can switch over without starting again.
            if (rank(x) == 2)
                anyDouble = true;
            if (!anyDouble)
                msum += x.toMoney();
            dsum += x.toDouble();
        } else if (f == QLatin1String("MIN") || f == QLatin1String("MAX")) {
            // The first value that isn't empty is taken as it is, and on a tie the earlier one
            // stays.
            if (acc.isNull() || (f == QLatin1String("MIN") ? compareValues(v, acc) < 0 : compareValues(v, acc) > 0))
                acc = v;
        }
    }
    if (f == QLatin1String("COUNT"))
        return Value(count);
    if (f == QLatin1String("MIN") || f == QLatin1String("MAX"))
        return acc;
    // No row in the range had a value. SUM is then 0, and AVG is Null because there is nothing to
    // divide by.
    if (count == 0)
        return f == QLatin1String("SUM") ? Value(0) : Value::null();
    // Whole numbers are summed as Money too, so SUM returns either Money or a double.
    if (f == QLatin1String("SUM"))
        return anyDouble ? Value(dsum) : Value(msum);
    return anyDouble ? Value(dsum / double(count)) : Value(msum.divDouble(double(count)));
}

// Functions with their own code are handled in the switch, the others by comparing names below it.
// The argument counts were checked by the parser.
Value call(const Expression::Node &n, const EvalScope &s)
{
    const QString &f = n.name;
    // An argument is evaluated at the moment it is asked for. IIF therefore works out just the
    // chosen branch, and an error in the other one doesn't surface.
    auto arg = [&](int i) { return eval(*n.args.at(size_t(i)), s); };
    switch (n.fn) {
    case FnAggregate:
        return aggregate(n, s);
    case FnPage:
        return Value(s.page);
    case FnPages:
        return Value(s.pages);
    case FnIIf:
        return arg(0).toBool() ? arg(1) : arg(2);
    case FnNz: {
        // The replacement is evaluated just when the first argument is Null or empty; without a
        // second argument it is 0.
        Value v = arg(0);
        if (!v.isNullOrEmpty()) return v;
        return n.args.size() > 1 ? arg(1) : Value(0);
    }
    case FnFormat:
        return Value(formatValue(arg(0), n.args.size() > 1 ? arg(1).toString() : QString()));
    default:
        break;
    }
    // The clock is read at each evaluation, so two evaluations of DATE or NOW can differ.
    if (f == QLatin1String("DATE")) return Value(QDate::currentDate());
    if (f == QLatin1String("NOW")) return Value(QDateTime::currentDateTime());
    if (f == QLatin1String("YEAR") || f == QLatin1String("MONTH") || f == QLatin1String("DAY")) {
        const Value v = arg(0);
        // An empty value gives Null, while a value that isn't a date stops the expression with an
        // error.
        if (v.isNullOrEmpty()) return Value::null();
        const QDate d = v.toDate();
        if (!d.isValid()) fail(QStringLiteral("'%1' nije datum").arg(v.toString()));
        return Value(f == QLatin1String("YEAR") ? d.year() : f == QLatin1String("MONTH") ? d.month() : d.day());
    }
    if (f == QLatin1String("DATESERIAL")) {
        const int y = intArg(arg(0)), m = intArg(arg(1)), dd = intArg(arg(2));
        QDate d(y, 1, 1);
        if (!d.isValid() || y < 100 || y > 9999)
            fail(QStringLiteral("godina %1 nije ispravna").arg(y));
        // Starts from 1 January of the year and moves by months and days, so values out of range
        // roll over: (2024, 14, 1) is 1 February 2025 and (2024, 3, 0) is 29 February 2024.
        d = d.addMonths(m - 1).addDays(qint64(dd) - 1);
        if (!d.isValid())
            overflow();
        return Value(d);
    }
    if (f == QLatin1String("LEFT") || f == QLatin1String("RIGHT")) {
        const Value v = arg(0);
        if (v.isNull()) return v;
        // A count beyond the length of the text gives the whole text.
        const int k = textCount(arg(1), 0);
        return Value(f == QLatin1String("LEFT") ? plainText(v).left(k) : plainText(v).right(k));
    }
    if (f == QLatin1String("MID")) {
        const Value v = arg(0);
        if (v.isNull()) return v;
        // Positions start at 1 and Qt counts from 0, hence the - 1 below: MID("abcdef", 2, 3) is
        // "bcd".
        const int start = textCount(arg(1), 1);
        return Value(n.args.size() > 2 ? plainText(v).mid(start - 1, textCount(arg(2), 0))
                                       : plainText(v).mid(start - 1));
    }
    // This and the next three work on the plainText() form, so numbers and dates are accepted as
    // well; Null stays Null.
    if (f == QLatin1String("LEN")) { const Value v = arg(0); return v.isNull() ? v : Value(int(plainText(v).size())); }
    if (f == QLatin1String("TRIM")) { const Value v = arg(0); return v.isNull() ? v : Value(plainText(v).trimmed()); }
    if (f == QLatin1String("UCASE")) { const Value v = arg(0); return v.isNull() ? v : Value(plainText(v).toUpper()); }
    if (f == QLatin1String("LCASE")) { const Value v = arg(0); return v.isNull() ? v : Value(plainText(v).toLower()); }
    if (f == QLatin1String("CSTR")) return Value(plainText(arg(0)));
    // The three number conversions go through asNumber(): blank text gives 0 and text that isn't
    // numeric is an error.
    if (f == QLatin1String("CDBL")) return Value(asNumber(arg(0)).toDouble());
    if (f == QLatin1String("CCUR")) return Value(asNumber(arg(0)).toMoney());
    if (f == QLatin1String("CINT")) return Value(asNumber(arg(0)).toInt());
    if (f == QLatin1String("ABS")) {
        const Value v = asNumber(arg(0));
        // The kind of the number is kept, so an amount stays exact Money.
        if (v.kind() == Value::Kind::Money) return Value(v.toMoney() < Money() ? -v.toMoney() : v.toMoney());
        if (rank(v) == 0) { const long long x = v.toInt(); return Value(x < 0 ? negated(x) : x); }
        return Value(std::fabs(v.toDouble()));
    }
    if (f == QLatin1String("ROUND")) {
        const Value v = asNumber(arg(0));
        // The limits keep the power of ten below finite and above zero.
        const int d = n.args.size() > 1 ? int(std::clamp<long long>(arg(1).toInt(), -32, 32)) : 0;
        // Whole numbers and Money round exactly inside Money as long as 0 to 4 decimals are
        // wanted. Negative digits take the route through double: ROUND(1234, -2) goes 12.34, 12,
        // 1200.
        if (rank(v) <= 1 && d >= 0 && d <= 4) return Value(v.toMoney().rounded(d));
        const double p = std::pow(10.0, d);
        return Value(std::nearbyint(v.toDouble() * p) / p);   // halves to even, like the original
    }
    fail(QStringLiteral("nepoznata funkcija %1").arg(f));
}

// One step of And/Or: the right side is worked out only when it matters.
// *decided: the result no longer depends on anything further right.
template <typename Rhs>
Value logicStep(const QString &op, const Value &a, Rhs rhs, bool *decided)
{
    // A Null on the left doesn't settle And, so the right side is still worked out.
    if (op == QLatin1String("AND")) {
        if (!a.isNull() && !a.toBool()) {
            *decided = true;
            return Value(false);
        }
        const Value b = rhs();
        return Value(a.toBool() && b.toBool());
    }
    if (a.toBool()) {
        *decided = true;
        return Value(true);
    }
    return Value(rhs().toBool());
}

// code picks the case, and the text in op is used just when the operator falls through to arith().
Value binaryOp(const QString &op, quint8 code, const Value &a, const Value &b)
{
    switch (code) {
    case OpConcat:
        // Has no Null check, unlike the other operators, so the result is a text even when one
        // side is Null.
        return Value(plainText(a) + plainText(b));
    case OpLike:
        if (a.isNull() || b.isNull()) return Value::null();
        return Value(likeMatch(plainText(a), b.toString()));
    case OpEq:
    case OpNe:
    case OpLt:
    case OpGt:
    case OpLe:
    case OpGe: {
        // A comparison with Null is neither true nor false but Null. The check has to come before
        // compareValues(), which would rank Null as the smallest value.
        if (a.isNull() || b.isNull()) return Value::null();
        const int c = compareValues(a, b);
        switch (code) {
        case OpEq: return Value(c == 0);
        case OpNe: return Value(c != 0);
        case OpLt: return Value(c < 0);
        case OpGt: return Value(c > 0);
        case OpLe: return Value(c <= 0);
        default: return Value(c >= 0);
        }
    }
    default:
        return arith(op, a, b);
    }
}

// Calls itself for the arguments. The depth of that recursion is bounded because the parser
// refuses expressions nested beyond MaxNesting.
Value eval(const Expression::Node &n, const EvalScope &s)
{
    switch (n.type) {
    case Expression::Node::Literal:
        return n.literal;
    case Expression::Node::Name: {
        // A name is looked for among the columns first and then through the scope's lookup, so a
        // column hides a parameter or field of the same name.
        if (s.data && s.row >= 0) {
            // The column is searched again when the expression meets another data source than last
            // time.
            if (n.cachedFor != s.data) {
                n.cachedColumn = s.data->columnIndex(n.name);
                n.cachedFor = s.data;
            }
            if (n.cachedColumn >= 0)
                return s.data->value(s.row, n.cachedColumn);
        } else if (s.data && s.data->columnIndex(n.name) >= 0) {
            return Value::null();   // a column with no current row
        }
        Value v;
        if (s.lookup && s.lookup(n.name, &v))
            return v;
        throw ReportError(ReportErr::BadScript, QStringLiteral("Nepoznato ime u izrazu: %1").arg(n.name));
    }
    case Expression::Node::Unary: {
        const Value a = eval(*n.args.front(), s);
        // Not Null stays Null. The one other unary operator is the minus, handled below.
        if (n.name == QLatin1String("NOT"))
            return a.isNull() ? a : Value(!a.toBool());
        if (a.isNull())
            return a;
        const Value x = asNumber(a);
        // The minus keeps the kind of its operand: Money stays Money, whole numbers stay whole,
        // and numeric text becomes a double.
        if (x.kind() == Value::Kind::Money) return Value(-x.toMoney());
        if (rank(x) == 0) return Value(negated(x.toInt()));
        return Value(-x.toDouble());
    }
    case Expression::Node::Binary:   // ^, the one operator that is not a chain
        // OpOther takes binaryOp() straight to arith(), which knows ^ by its text.
        return binaryOp(n.name, OpOther, eval(*n.args[0], s), eval(*n.args[1], s));
    case Expression::Node::Chain: {
        // acc carries the result from step to step: 10 - 3 - 2 has args {10, 3, 2} and runs 10, 7,
        // 5.
        Value acc = eval(*n.args.front(), s);
        // Counts operands apart from k, because Is Null uses up an operator but no operand.
        size_t next = 1;
        for (size_t k = 0; k < n.ops.size(); ++k) {
            const QString &op = n.ops[k];
            const quint8 code = n.opCodes[k];
            if (code == OpIsNull || code == OpIsNotNull) {
                // Is Null is also true for an empty value, the same test NZ and the aggregates
                // use.
                const bool isNull = acc.isNullOrEmpty();
                acc = Value(code == OpIsNull ? isNull : !isNull);
                continue;
            }
            const Expression::Node &rhs = *n.args.at(next++);
            if (code == OpAnd || code == OpOr) {
                bool decided = false;
                // The right side is passed as a function so that logicStep can leave it
                // unevaluated. A chain holds one precedence level, so the operators after an And
                // are all And, and likewise for Or; that is what allows the early return below.
                acc = logicStep(op, acc, [&] { return eval(rhs, s); }, &decided);
                if (decided)
                    return acc;   // the rest cannot change a settled And/Or
                continue;
            }
            acc = binaryOp(op, code, acc, eval(rhs, s));
        }
        return acc;
    }
    case Expression::Node::Call:
        return call(n, s);
    }
    return Value::null();
}

} // namespace

namespace {

// Whatever a parse or an evaluation runs into leaves as ReportError, the one
// failure callers of expressions handle.
template <typename Fn>
auto asReportError(const QString &text, Fn fn) -> decltype(fn())
{
    // Shared by the two kinds of overflow caught below. The expression is cut to 200 characters to
    // keep the message short.
    const auto overflowError = [&] {
        return ReportError(ReportErr::BadScript, QStringLiteral("Prekoracenje u izrazu: %1").arg(text.left(200)));
    };
    try {
        return fn();
    } catch (const ReportError &) {
        // Passed on untouched and caught first, so that a message that is already complete isn't
        // wrapped a second time.
        throw;
    } catch (const kovra::Error &e) {
        if (e.number() == kovra::ErrNo::Overflow)
            throw overflowError();
        throw ReportError(ReportErr::BadScript,
                          QStringLiteral("Izraz %1 ne moze da se izracuna: %2").arg(text.left(200), e.description()));
    } catch (const std::overflow_error &) {
        // This and bad_alloc must stand before std::exception, their base class, or their own
        // messages would never be used.
        throw overflowError();
    } catch (const std::bad_alloc &) {
        throw ReportError(ReportErr::BadScript, QStringLiteral("Izraz je prevelik: %1").arg(text.left(200)));
    } catch (const std::exception &e) {
        throw ReportError(ReportErr::BadScript,
                          QStringLiteral("Izraz %1 ne moze da se izracuna: %2").arg(text.left(200), QString::fromUtf8(e.what())));
    }
}

} // namespace

// Either returns a complete expression or throws ReportError. The text is kept because evaluate()
// needs it for its messages.
Expression Expression::parse(const QString &text)
{
    return asReportError(text, [&] {
        Expression e;
        e.m_text = text;
        if (text.trimmed().isEmpty())
            fail(QStringLiteral("prazan izraz"));
        // The whole text is cut into tokens before parsing starts, so an unreadable character is
        // reported ahead of a grammar error that stands further left.
        Parser p(Lexer(text).run());
        e.m_root = p.parseAll();
        e.m_usesPages = p.usesPages;
        e.m_usesAggregates = p.usesAggregates;
        return e;
    });
}

Value Expression::evaluate(const EvalScope &scope) const
{
    // An Expression that didn't come from parse() has no tree and evaluates to Null.
    if (!m_root)
        return Value::null();
    return asReportError(m_text, [&] { return eval(*m_root, scope); });
}

} // namespace kovra::report
