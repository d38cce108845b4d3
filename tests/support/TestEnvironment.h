#pragma once

#include <QString>
#include <QTemporaryDir>

namespace Tolvane::Testing {

// Gives one test process its own HOME, per-user configuration folder and
// application directory, so that no test reads or writes the user's files or
// the build tree. The application directory is a fresh folder that mirrors the
// built one: data files are copied, programs and libraries linked.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    static TestEnvironment* current();

    QString rootPath() const { return m_root.path(); }
    QString applicationDirectory() const;
    QString configDirectory() const;
    QString homeDirectory() const;
    // The built application directory (programs, libraries, runtime files).
    static QString buildApplicationDirectory();
    // A new empty folder under the root, for one test's files.
    QString makeScratchDirectory(const QString& name) const;

private:
    void mirrorApplicationDirectory(const QString& from, const QString& to) const;

    QTemporaryDir m_root;
};

} // namespace Tolvane::Testing
