#pragma once

#include <QStringList>

#include <string>
#include <vector>

// The argument vector handed to a built-in's or a plug-in's C entry point:
// one NUL-terminated UTF-8 text per argument, no program name in front. The
// texts live as long as the vector does.
class ArgumentVector
{
public:
    explicit ArgumentVector(const QStringList& arguments)
    {
        m_texts.reserve(arguments.size());
        for (const QString& argument : arguments)
            m_texts.push_back(argument.toStdString());
        m_pointers.reserve(m_texts.size() + 1);
        for (std::string& text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }

    int count() const { return static_cast<int>(m_texts.size()); }
    char** data() { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};
