#pragma once

#include <exception>
#include <string>

// The error the model throws when an operation cannot complete (saving a build
// file). Callers catch it and show GetErrorString().
class BException : public std::exception
{
public:
    explicit BException(std::string message) : m_message(std::move(message)) {}

    const std::string& GetErrorString() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
