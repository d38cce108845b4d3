/*
 * Runs a modal, non-native Qt file dialog filtered to .tvp files and returns the first path chosen
 * in it.
 */
#include "BuildFileDialog.h"

#include <QCoreApplication>
#include <QFileDialog>

QString askForBuildFile(QWidget* parent, const QString& caption, const QString& start)
{
    QFileDialog dialog(parent, caption, start,
                       QCoreApplication::translate("BuildFileDialog", "Tolvane Build config file (*.tvp)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string rather than failing when the selection list is empty.
    return dialog.selectedFiles().value(0);
}
