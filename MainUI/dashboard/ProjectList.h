#pragma once

#include "TolvaneDashboardGlobal.h"

#include "DashboardProject.h"

#include <QString>

#include <memory>
#include <vector>

// Projects of each state, Inactive and Unknown together.
struct ProjectCounts
{
    int success = 0;
    int fail = 0;
    int running = 0;
    int inactiveOrUnknown = 0;
};

// The dashboard's projects in list order and the file "projects.list" that
// keeps them: XML, or an older format of one project per line, which the next
// save turns into XML. A file whose first character that is not blank is "<"
// is XML and nothing else; of a damaged one, the projects before the damage
// are read. A whole project element is read as written, also without a
// build file (it then cannot run); a line of the older format that names no
// build file is no project. A file that did not load cleanly (foreign,
// malformed, cut short, empty, or with parts this reader skips) is kept
// beside it as "projects.list.bad" (".bad.1", ".bad.2", ... when taken)
// before the first save replaces it, so that nothing of it is lost.
class TOLVANE_DASHBOARD_EXPORT ProjectList
{
public:
    explicit ProjectList(const QString& filePath);
    ~ProjectList();

    ProjectList(const ProjectList&) = delete;
    ProjectList& operator=(const ProjectList&) = delete;

    QString filePath() const { return m_filePath; }

    // Replaces the projects with the file's. False when the file did not
    // load cleanly; a missing file loads cleanly as an empty list.
    bool loadProjects();
    // After a load: true when the file was read but did not load cleanly,
    // and the name it is kept under before the next save (the first backup
    // name free at the load; once kept, the name it was kept under).
    bool isDamaged() const { return m_damaged; }
    QString backupPath() const { return m_backupPath; }
    // Replaces the file with the projects. On failure the old file stays as
    // it was, and the reason is in *error (when given).
    bool saveProjects(QString* error = nullptr);

    int count() const { return int(m_projects.size()); }
    DashboardProject* at(int index) const { return m_projects.at(size_t(index)).get(); }
    int indexOf(const DashboardProject* project) const;

    // Appends a project whose build file counts as read now.
    DashboardProject* addProject(const QString& buildFile, const QString& projectName, const QString& logDir,
                                 const TriggerList& triggers, bool enabled);
    std::unique_ptr<DashboardProject> takeAt(int index);

    ProjectCounts countProjects() const;

private:
    bool readXmlList(const QByteArray& bytes);
    bool readLineList(const QByteArray& bytes);
    QString freeBackupPath() const;
    bool keepUncleanFile(QString* error);

    QString m_filePath;
    std::vector<std::unique_ptr<DashboardProject>> m_projects;
    // The file at m_filePath holds what the next save would lose.
    bool m_fileNeedsKeeping = false;
    bool m_damaged = false;
    QString m_backupPath;
};
