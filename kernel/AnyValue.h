#pragma once

#include <string>

// The value of an evaluated expression: a number or a text.
class AnyValue
{
public:
    enum class Kind { Text, Number };

    AnyValue() = default;
    explicit AnyValue(double number) : m_kind(Kind::Number), m_number(number) {}
    explicit AnyValue(std::string text) : m_kind(Kind::Text), m_text(std::move(text)) {}

    Kind kind() const { return m_kind; }
    bool isNumber() const { return m_kind == Kind::Number; }

    // A non-zero number, or a text other than "", "0" and "FALSE" (any case).
    bool isTrue() const;
    // Numbers without a fraction are written without a decimal point.
    std::string getStringValue() const;
    // The number, or the text read as a number; false when it is not one.
    bool toNumber(double& number) const;

private:
    Kind m_kind = Kind::Text;
    double m_number = 0.0;
    std::string m_text;
};

// Evaluates an expression of numbers, double-quoted strings, bare words and
// the operators || && ! == != < <= > >= + - * / with parentheses. Variable
// references are resolved by the caller beforehand. Comparison is numeric when
// both sides are numbers, textual otherwise. Answers false (and leaves a
// false value) when the text does not parse or cannot be computed; never throws.
bool calcExpression(const std::string& expression, AnyValue& value);
