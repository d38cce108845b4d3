#pragma once

#include "TriggerItem.h"

// Fires while a file exists, while it is missing, or once each time its
// modification time moves.
class TOLVANE_DASHBOARD_EXPORT FileTriggerItem : public TriggerItem
{
public:
    enum FileTriggerType { UnknownType = -1, FileExist = 0, FileModified = 1, FileNotExist = 2 };

    static const QString ElementName;

    FileTriggerItem();
    ~FileTriggerItem() override;

    // Stats the file once. lastBuild and now play no part.
    Answer check(const QDateTime& lastBuild, const QDateTime& now) override;
    bool readXml(const QDomElement& element) override;
    bool writeXml(QXmlStreamWriter* writer) const override;
    QWidget* createEditor(QWidget* parent) override;
    XPtr<TriggerItem> clone() const override;
    int typeId() const override { return FileTrigger; }
    QString typeName() const override;
    QString description() const override;

    // Whether the trigger watches this path (both taken as absolute paths).
    bool watches(const QString& path) const;
    // A "FileModified" trigger takes the file's present time as seen without
    // firing: the project's own build file, which every run rewrites, counts
    // as unchanged after the run. True when the remembered time moved.
    bool takeCurrentTime();

    QString triggerFileName() const { return m_triggerFileName; }
    void setTriggerFileName(const QString& path) { m_triggerFileName = path; }
    int fileTriggerType() const { return m_fileTriggerType; }
    void setFileTriggerType(int type) { m_fileTriggerType = type; }
    // The modification time last seen, in seconds since 1970-01-01 00:00 UTC;
    // 0 until the file was first seen.
    qint64 fileModfiedTime() const { return m_fileModfiedTime; }
    void setFileModfiedTime(qint64 seconds) { m_fileModfiedTime = seconds; }

private:
    FileTriggerItem(const FileTriggerItem&) = default;

    QString m_triggerFileName;
    int m_fileTriggerType = FileExist;
    qint64 m_fileModfiedTime = 0;
};
