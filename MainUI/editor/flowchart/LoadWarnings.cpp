/*
 * Shows all of a document's load warnings in one message box, one per line, and shows nothing when
 * there are none.
 */
#include "LoadWarnings.h"

#include "EditorMessages.h"

#include "KMultiFlowDoc.h"

#include <QStringList>

void reportLoadWarnings(QWidget* parent, const KMultiFlowDoc& doc)
{
    const std::vector<std::string>& warnings = doc.loadWarnings();
    if (warnings.empty())
        return;
    QStringList lines;
    // Each warning is read as UTF-8 and placed on its own line.
    for (const std::string& warning : warnings)
        lines << QString::fromStdString(warning);
    EditorMessages::warning(parent, QStringLiteral("Build File Loaded With Problems"),
                            QStringLiteral("The build file was opened, but:\n%1").arg(lines.join(QLatin1Char('\n'))),
                            QMessageBox::Ok, QMessageBox::Ok);
}
