/*
 * Evaluates a text expression into an AnyValue. tokenize splits the text into numbers, quoted
 * texts, bare words, operators and parentheses, and closes the list with an End token. Parser then
 * walks the tokens by recursive descent and computes each operator as soon as both operands are
 * known, so no tree is built. A failure anywhere in tokenize or Parser comes back as nullopt, and
 * calcExpression turns it into false. Comparisons and logic give 1 or 0, and AnyValue's isTrue,
 * toNumber and getStringValue supply the truth, number and text that every operator works on.
 */
#include "AnyValue.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Accepts only text made of digits, '.', '+' and '-', and requires strtod to consume all of it.
// "1.5" and "-2" pass. "1e3" fails the character check, and "1.10.2" fails because strtod stops at
// the second dot.
bool parseNumber(const std::string& text, double& number)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    // Only plain decimal numbers: no hexadecimal, infinities or exponents
    // sneaking in through strtod.
    for (char c : text) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'))
            return false;
    }
    char* end = nullptr;
    number = std::strtod(begin, &end);
    // A lone "+" consumes nothing and fails here. A run of hundreds of digits overflows to
    // infinity and fails the finiteness test.
    return end == begin + text.size() && std::isfinite(number);
}

// Takes its own copy and applies std::toupper to each byte, so isTrue can match "false" in any
// case.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

enum class TokenType { Number, Text, Word, Operator, Open, Close, End };

// For Number and Word the text is the source run, for Text it is the unquoted, unescaped string,
// and for Operator it is the operator's spelling.
struct Token
{
    TokenType type;
    std::string text;
};

// '-' and '/' are missing here, so they do not break a word: "a-b" and "x/y" stay single words,
// while "3-2" still splits because a digit run stops at '-'.
bool isOperatorChar(char c)
{
    return c == '=' || c == '!' || c == '<' || c == '>' || c == '&' || c == '|' || c == '+' || c == '*';
}

bool isWordBreak(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '"' || isOperatorChar(c);
}

// Splits an expression into tokens; nullopt when it cannot be split.
std::optional<std::vector<Token>> tokenize(const std::string& s)
{
    // Tokens are pushed in source order; any character outside the cases below starts a word that
    // runs to the next break.
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(') {
            tokens.push_back({TokenType::Open, "("});
            ++i;
        } else if (c == ')') {
            tokens.push_back({TokenType::Close, ")"});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            while (i < s.size() && s[i] != '"') {
                // A backslash escapes only a quote or another backslash; any other backslash is
                // kept as it is, so "a\nb" keeps both characters.
                if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\'))
                    ++i;
                text += s[i++];
            }
            // Reaching the end without a closing quote means the string never ended.
            if (i >= s.size())
                return std::nullopt; // unterminated string
            ++i;
            tokens.push_back({TokenType::Text, text});
        } else if (s.compare(i, 2, "||") == 0 || s.compare(i, 2, "&&") == 0 || s.compare(i, 2, "==") == 0
                   || s.compare(i, 2, "!=") == 0 || s.compare(i, 2, "<=") == 0 || s.compare(i, 2, ">=") == 0) {
            tokens.push_back({TokenType::Operator, s.substr(i, 2)});
            i += 2;
        } else if (c == '!' || c == '<' || c == '>' || c == '+' || c == '*' || c == '-' || c == '/') {
            tokens.push_back({TokenType::Operator, std::string(1, c)});
            ++i;
        } else if (c == '=' || c == '&' || c == '|') {
            return std::nullopt; // a lone "=", "&" or "|"
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // A run of digits and dots is a number when it reads as one
            // ("1.5"), a word otherwise ("1.10.2", "3rd").
            size_t j = i;
            // Letters and underscores extend the run, so "3rd" becomes one word rather than the
            // number 3 followed by a word. ".5" also starts here and becomes the number 0.5.
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == '_'))
                ++j;
            const std::string run = s.substr(i, j - i);
            double number = 0;
            tokens.push_back({parseNumber(run, number) ? TokenType::Number : TokenType::Word, run});
            i = j;
        } else {
            size_t j = i;
            while (j < s.size() && !isWordBreak(s[j]))
                ++j;
            tokens.push_back({TokenType::Word, s.substr(i, j - i)});
            i = j;
        }
    }
    // The End sentinel lets peek read one token past the last real one. Nothing ever consumes it,
    // so m_pos never goes beyond it.
    tokens.push_back({TokenType::End, {}});
    return tokens;
}

// Recursive descent, lowest precedence first:
//   or: and ('||' and)*      and: cmp ('&&' cmp)*
//   cmp: sum (op sum)*       sum: product (('+'|'-') product)*
//   product: unary (('*'|'/') unary)*
//   unary: ('!'|'-') unary | '(' or ')' | number | text | word
class Parser
{
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::optional<AnyValue> parse()
    {
        auto value = parseOr();
        // Tokens left over make the whole expression fail, for example "1 2" stops after the 1.
        if (!value || peek().type != TokenType::End)
            return std::nullopt;
        return value;
    }

private:
    // Each parenthesis, '!' or '-' level passes through parseUnary, so nesting deeper than 200
    // fails instead of exhausting the stack.
    static constexpr int MaxDepth = 200;

    const Token& peek() const { return m_tokens[m_pos]; }
    bool acceptOperator(const char* op)
    {
        if (peek().type == TokenType::Operator && peek().text == op) {
            ++m_pos;
            return true;
        }
        return false;
    }

    std::optional<AnyValue> parseOr()
    {
        auto left = parseAnd();
        // Both sides are always parsed so that their tokens are consumed. "0 || abc" gives 1
        // because the text "abc" is true.
        while (left && acceptOperator("||")) {
            auto right = parseAnd();
            if (!right)
                return std::nullopt;
            left = AnyValue(left->isTrue() || right->isTrue() ? 1.0 : 0.0);
        }
        return left;
    }

    std::optional<AnyValue> parseAnd()
    {
        auto left = parseComparison();
        while (left && acceptOperator("&&")) {
            auto right = parseComparison();
            if (!right)
                return std::nullopt;
            left = AnyValue(left->isTrue() && right->isTrue() ? 1.0 : 0.0);
        }
        return left;
    }

    // Compares as numbers only when both sides read as numbers, otherwise as texts byte by byte.
    // "10" > "9" is numeric and true, but "10" < "9a" compares as text and is also true.
    static int compare(const AnyValue& a, const AnyValue& b)
    {
        double x = 0, y = 0;
        if (a.toNumber(x) && b.toNumber(y))
            return x < y ? -1 : (x > y ? 1 : 0);
        const int c = a.getStringValue().compare(b.getStringValue());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    std::optional<AnyValue> parseComparison()
    {
        auto left = parseSum();
        // Comparisons chain from left to right: "3 > 2 > 1" is (3>2)=1 and then 1>1, which gives
        // 0.
        while (left && peek().type == TokenType::Operator) {
            const std::string op = peek().text;
            if (op != "==" && op != "!=" && op != "<" && op != "<=" && op != ">" && op != ">=")
                break;
            ++m_pos;
            auto right = parseSum();
            if (!right)
                return std::nullopt;
            const int c = compare(*left, *right);
            bool result = false;
            if (op == "==") result = c == 0;
            else if (op == "!=") result = c != 0;
            else if (op == "<") result = c < 0;
            else if (op == "<=") result = c <= 0;
            else if (op == ">") result = c > 0;
            else result = c >= 0;
            left = AnyValue(result ? 1.0 : 0.0);
        }
        return left;
    }

    std::optional<AnyValue> parseSum()
    {
        auto left = parseProduct();
        while (left && peek().type == TokenType::Operator && (peek().text == "+" || peek().text == "-")) {
            const bool plus = peek().text == "+";
            ++m_pos;
            auto right = parseProduct();
            if (!right)
                return std::nullopt;
            double x = 0, y = 0;
            // Quoted texts that read as numbers add as numbers ("2" + "3" gives 5). Otherwise '+'
            // concatenates the string forms ("a" + 1 gives "a1"), and '-' on a text fails.
            if (left->toNumber(x) && right->toNumber(y))
                left = AnyValue(plus ? x + y : x - y);
            else if (plus)
                left = AnyValue(left->getStringValue() + right->getStringValue());
            else
                return std::nullopt;
        }
        return left;
    }

    std::optional<AnyValue> parseProduct()
    {
        auto left = parseUnary();
        while (left && peek().type == TokenType::Operator && (peek().text == "*" || peek().text == "/")) {
            const bool times = peek().text == "*";
            ++m_pos;
            auto right = parseUnary();
            double x = 0, y = 0;
            // Both operands must be numbers; division by zero fails rather than producing
            // infinity.
            if (!right || !left->toNumber(x) || !right->toNumber(y) || (!times && y == 0))
                return std::nullopt;
            left = AnyValue(times ? x * y : x / y);
        }
        return left;
    }

    std::optional<AnyValue> parseUnary()
    {
        if (++m_depth > MaxDepth)
            return std::nullopt;
        std::optional<AnyValue> result = parseUnaryInner();
        --m_depth;
        return result;
    }

    std::optional<AnyValue> parseUnaryInner()
    {
        if (acceptOperator("!")) {
            auto operand = parseUnary();
            if (!operand)
                return std::nullopt;
            // Gives 0 or 1 whatever the operand's type, so "!!abc" is 1.
            return AnyValue(operand->isTrue() ? 0.0 : 1.0);
        }
        if (acceptOperator("-")) {
            auto operand = parseUnary();
            double x = 0;
            // Negation needs a number: -"abc" fails.
            if (!operand || !operand->toNumber(x))
                return std::nullopt;
            return AnyValue(-x);
        }
        const Token token = peek();
        switch (token.type) {
        case TokenType::Open: {
            ++m_pos;
            auto inner = parseOr();
            // A missing ')' fails, and so does "()", because parseOr finds no operand.
            if (!inner || peek().type != TokenType::Close)
                return std::nullopt;
            ++m_pos;
            return inner;
        }
        case TokenType::Number: {
            ++m_pos;
            double number = 0;
            // tokenize already checked this text with parseNumber, so the result needs no second
            // test.
            parseNumber(token.text, number);
            return AnyValue(number);
        }
        case TokenType::Text:
        // Bare words become text values just like quoted strings.
        case TokenType::Word:
            ++m_pos;
            return AnyValue(token.text);
        // End, ')' or an operator that cannot start an operand lands here, so "1 +" fails.
        default:
            return std::nullopt;
        }
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

bool AnyValue::isTrue() const
{
    if (m_kind == Kind::Number)
        return m_number != 0.0;
    // Only the exact text "0" counts as zero: "0.0" and " 0" are true texts.
    return !(m_text.empty() || m_text == "0" || upper(m_text) == "FALSE");
}

std::string AnyValue::getStringValue() const
{
    if (m_kind == Kind::Text)
        return m_text;
    // Whole numbers below 1e15 are printed through long long: 3.0 gives "3" and -0.0 gives "0".
    // Others use 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
    if (std::floor(m_number) == m_number && std::fabs(m_number) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(m_number));
        return buffer;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", m_number);
    return buffer;
}

bool AnyValue::toNumber(double& number) const
{
    if (m_kind == Kind::Number) {
        number = m_number;
        return true;
    }
    // Text goes through parseNumber, so " 5" and "1e3" do not count as numbers.
    return parseNumber(m_text, number);
}

bool calcExpression(const std::string& expression, AnyValue& value)
{
    // Reset first so that every failure leaves an empty text, which isTrue treats as false.
    value = AnyValue();
    auto tokens = tokenize(expression);
    // A single token is only the End sentinel, so an empty or all-blank expression fails.
    if (!tokens || tokens->size() == 1)
        return false;
    auto result = Parser(std::move(*tokens)).parse();
    if (!result)
        return false;
    value = *result;
    return true;
}
