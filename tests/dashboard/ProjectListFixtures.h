/*
 * Helpers for the dashboard tests that make and inspect project-list data. They read and write raw
 * file bytes, set modification times, make triggers and build documents, and render trigger lists,
 * projects and whole lists as text, so tests can compare them as strings. The describe overloads
 * chain down: a list renders each project, and each project renders its fields and then each
 * trigger's XML through triggerText. fixtureList supplies a three-project list file in its stored
 * XML form.
 */
#pragma once

// Lists, projects, triggers and files for the dashboard tests.

#include "DashboardProject.h"
#include "KMultiFlowDoc.h"
#include "ProjectList.h"
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTreeWidget>
#include <QXmlStreamWriter>

namespace ListFixtures {

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so a missing file and an empty file look
    // the same to callers.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate drops any longer earlier content, and success also needs every byte written, so a
    // short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Sets `path`'s modification time to `time`.
inline bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // setFileTime needs an open file. Opening read-write creates the file if it is absent, so a
    // missing path ends up as an empty file with the given time.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// A time trigger that fires daily at `time`.
inline XPtr<TriggerItem> dailyAt(const QTime& time)
{
    // The returned XPtr takes the new object. Only the build time is set; every other schedule
    // field keeps what the constructor gives it.
    auto* trigger = new TimeTriggerItem;
    trigger->setBuildTime(time);
    return XPtr<TriggerItem>(trigger);
}

// A file trigger of `type` (a FileTriggerItem type) on `path`.
inline XPtr<TriggerItem> fileTrigger(const QString& path, int type)
{
    auto* trigger = new FileTriggerItem;
    trigger->setTriggerFileName(path);
    trigger->setFileTriggerType(type);
    return XPtr<TriggerItem>(trigger);
}

// A build document as the editor saves it: named `projectName`, logging into
// `logFolder`.
inline XPtr<KMultiFlowDoc> namedBuildDocument(const QString& projectName, const QString& logFolder)
{
    const XPtr<KMultiFlowDoc> document(new KMultiFlowDoc);
    KVariableManager* variables = document->getVariableManager();
    // These two globals are what the add-project dialog reads back as name and log folder. For
    // example, logFolder "/x/logs" is stored as "/x/logs/build.log" and expected back as
    // "/x/logs".
    variables->setGlobalVariable("PROJECTNAME", projectName.toStdString());
    variables->setGlobalVariable("BUILDLOGFILENAME", (logFolder + QStringLiteral("/build.log")).toStdString());
    return document;
}

// That document saved as the build file `path`.
inline bool writeBuildFile(const QString& path, const QString& projectName, const QString& logFolder)
{
    // Returns saveXML's success flag, so callers can wrap the call in QVERIFY.
    return namedBuildDocument(projectName, logFolder)->saveXML(path.toStdString());
}

// The rows of a list view such as the trigger list, each its first two columns.
inline QStringList rows(const QTreeWidget* list)
{
    QStringList texts;
    // Columns past the second are ignored. For example, a time row becomes "Time Trigger|Triggered
    // Daily, ...".
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
    return texts;
}

// A trigger's stored form.
inline QString triggerText(const XPtr<TriggerItem>& trigger)
{
    QString text;
    QXmlStreamWriter writer(&text);
    // A null trigger gives an empty string instead of being dereferenced.
    if (trigger)
        trigger->writeXml(&writer);
    return text;
}

// Everything of a project that the list file keeps.
inline QString describe(const DashboardProject& project)
{
    // The fields keep a fixed order, so two projects give the same text only when every field and
    // every trigger's XML match. The ISO form with milliseconds keeps sub-second differences
    // visible.
    QStringList parts{project.projectName(), project.buildFile(), project.logDir(), project.lastBuildDTime(),
                      project.buildFileModifiedDT().toString(Qt::ISODateWithMs),
                      project.isEnabled() ? QStringLiteral("Enable") : QStringLiteral("Disable")};
    // Triggers are rendered in list order, so reordering them changes the text.
    for (const XPtr<TriggerItem>& trigger : project.triggers())
        parts << triggerText(trigger);
    return parts.join(QStringLiteral(" | "));
}

inline QStringList describe(const ProjectList& list)
{
    QStringList projects;
    // One string per project, in list order.
    for (int i = 0; i < list.count(); ++i)
        projects << describe(*list.at(i));
    return projects;
}

// Three projects as the list file holds them: names with letters beyond
// ASCII and characters XML escapes, a disabled one, triggers of both kinds
// in an order that must survive.
inline QByteArray fixtureList()
{
    // The literal is split after each \xa4 escape because a hex escape would otherwise swallow the
    // following 'c', which is a hex digit. The second project has empty time and log fields and an
    // empty triggers element.
    return QByteArrayLiteral(
        "<projects>\n"
        " <project>\n"
        "  <Parameter Name=\"projectName\" Value=\"N\xc3\xa4" "chtlich &amp; &lt;Co&gt; &quot;x&quot;\"/>\n"
        "  <Parameter Name=\"buildFile\" Value=\"/srv/builds/n\xc3\xa4" "cht lich/main.tvp\"/>\n"
        "  <Parameter Name=\"buildFileModifiedDT\" Value=\"2026-12-08T01:39:05.123\"/>\n"
        "  <Parameter Name=\"LogDir\" Value=\"/srv/logs/n\xc3\xa4" "cht\"/>\n"
        "  <Parameter Name=\"lastBuildDTime\" Value=\"2026-12-08 01:39:05\"/>\n"
        "  <Parameter Name=\"enabled\" Value=\"Enable\"/>\n"
        "  <triggers>\n"
        "   <TimeTriggerItem>\n"
        "    <Parameter Name=\"timeTriggerType\" Value=\"WeeklyTimeTrigger\"/>\n"
        "    <Parameter Name=\"buildTime\" Value=\"22:30:00\"/>\n"
        "    <Parameter Name=\"dayOfMonth\" Value=\"1\"/>\n"
        "    <Parameter Name=\"everyNDays\" Value=\"1\"/>\n"
        "    <Parameter Name=\"everyNWeeks\" Value=\"2\"/>\n"
        "    <Parameter Name=\"weekDayList\" Value=\"1,3,5\"/>\n"
        "   </TimeTriggerItem>\n"
        "   <FileTriggerItem>\n"
        "    <Parameter Name=\"fileTriggerType\" Value=\"FileModified\"/>\n"
        "    <Parameter Name=\"triggerFileName\" Value=\"/srv/src/CHANGES\"/>\n"
        "    <Parameter Name=\"fileModfiedTime\" Value=\"1765157945\"/>\n"
        "   </FileTriggerItem>\n"
        "   <TimeTriggerItem>\n"
        "    <Parameter Name=\"timeTriggerType\" Value=\"DailyTimeTrigger\"/>\n"
        "    <Parameter Name=\"buildTime\" Value=\"06:00:00\"/>\n"
        "    <Parameter Name=\"dayOfMonth\" Value=\"1\"/>\n"
        "    <Parameter Name=\"everyNDays\" Value=\"3\"/>\n"
        "    <Parameter Name=\"everyNWeeks\" Value=\"1\"/>\n"
        "    <Parameter Name=\"weekDayList\" Value=\"1,2,3,4,5,6,7\"/>\n"
        "   </TimeTriggerItem>\n"
        "  </triggers>\n"
        " </project>\n"
        " <project>\n"
        "  <Parameter Name=\"projectName\" Value=\"Release || 2\"/>\n"
        "  <Parameter Name=\"buildFile\" Value=\"/srv/builds/release.tvp\"/>\n"
        "  <Parameter Name=\"buildFileModifiedDT\" Value=\"\"/>\n"
        "  <Parameter Name=\"LogDir\" Value=\"\"/>\n"
        "  <Parameter Name=\"lastBuildDTime\" Value=\"\"/>\n"
        "  <Parameter Name=\"enabled\" Value=\"Disable\"/>\n"
        "  <triggers/>\n"
        " </project>\n"
        " <project>\n"
        "  <Parameter Name=\"projectName\" Value=\"Third\"/>\n"
        "  <Parameter Name=\"buildFile\" Value=\"/srv/builds/third.tvp\"/>\n"
        "  <Parameter Name=\"buildFileModifiedDT\" Value=\"2026-01-02T03:04:05.006\"/>\n"
        "  <Parameter Name=\"LogDir\" Value=\"/srv/logs\"/>\n"
        "  <Parameter Name=\"lastBuildDTime\" Value=\"2026-01-02 03:04:05\"/>\n"
        "  <Parameter Name=\"enabled\" Value=\"Enable\"/>\n"
        "  <triggers>\n"
        "   <FileTriggerItem>\n"
        "    <Parameter Name=\"fileTriggerType\" Value=\"FileExist\"/>\n"
        "    <Parameter Name=\"triggerFileName\" Value=\"/srv/src/GO\"/>\n"
        "    <Parameter Name=\"fileModfiedTime\" Value=\"0\"/>\n"
        "   </FileTriggerItem>\n"
        "  </triggers>\n"
        " </project>\n"
        "</projects>\n");
}

} // namespace ListFixtures
