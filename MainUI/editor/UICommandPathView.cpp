/*
 * Shows KCommandPath's table in a dialog, one tree row per program key with its path and
 * functions, and lets the user change the paths. The constructor lays out the hint, tree and
 * buttons, connects double-click and the buttons, and then fill() copies the table into the tree
 * and selects the row for selectKey. Double-click and Set Path both go to onEditVar(), which picks
 * a file and changes only the tree, and Clear Path empties a row after a question. The table
 * receives nothing until onOK() writes every row back and saves it; Cancel leaves it untouched.
 */
#include "UICommandPathView.h"

#include "EditorMessages.h"
#include "ItemDelegate.h"

#include "KCommandPath.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>

namespace {

// Column indexes used by fill(), the edit slots and onOK() alike.
enum Column { KeyColumn = 0, PathColumn = 1, FunctionsColumn = 2 };

// The file-dialog filter of a program's key ("app:tool.exe" or "tool.exe"):
// the program's file name, which carries no ".exe" here.
QString programFilter(const QString& key)
{
    // For "app:tool.exe" the second piece gives "tool"; a key without ':' is used whole, and
    // "a:b:c" takes "b". A bare ".exe" keeps its letters because the length must exceed 4.
    const QStringList pieces = key.split(QLatin1Char(':'));
    QString name = pieces.size() > 1 ? pieces.at(1) : key;
    if (name.size() > 4 && name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

} // namespace

// The name and modal arguments are accepted and ignored.
UICommandPathView::UICommandPathView(const QString& selectKey, QWidget* parent, const char* /*name*/,
                                     bool /*modal*/, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    m_layout = new QGridLayout(this);

    m_hint = new QLabel(tr("Set Paths for Required Software"), this);
    m_hint->setAlignment(Qt::AlignVCenter);
    m_hint->setWordWrap(true);
    m_layout->addWidget(m_hint, 0, 0, 1, 2);

    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_layout->addWidget(m_line, 1, 0, 1, 2);

    m_tree = new QTreeWidget(this);
    m_tree->setFrameShape(QFrame::Box);
    m_tree->setFrameShadow(QFrame::Sunken);
    m_tree->setLineWidth(1);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemDelegate(new ItemDelegate(this, QColor(250, 249, 244, 255)));
    m_layout->addWidget(m_tree, 2, 0, 1, 2);

    m_pathButtons = new QGridLayout;
    m_setPathButton = new QPushButton(tr("Set Path.."), this);
    m_pathButtons->addWidget(m_setPathButton, 0, 0);
    m_clearPathButton = new QPushButton(tr("Clear Path"), this);
    m_pathButtons->addWidget(m_clearPathButton, 0, 1);
    // The path buttons sit in column 0 and the spacer in column 1 takes the spare width, so they
    // stay at the left.
    m_layout->addLayout(m_pathButtons, 3, 0);
    m_pathSpacer = new QSpacerItem(380, 21, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_layout->addItem(m_pathSpacer, 3, 1);

    m_buttonBox = new QHBoxLayout;
    m_buttonSpacer = new QSpacerItem(260, 21, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_buttonBox->addItem(m_buttonSpacer);
    m_okButton = new QPushButton(tr("O&K"), this);
    m_buttonBox->addWidget(m_okButton);
    m_cancelButton = new QPushButton(tr("C&ancel"), this);
    m_buttonBox->addWidget(m_cancelButton);
    m_layout->addLayout(m_buttonBox, 4, 0, 1, 2);

    // At least 600 by 480, larger when the layout's minimum size hint asks for more.
    resize(QSize(600, 480).expandedTo(minimumSizeHint()));

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &UICommandPathView::onEditVar);
    connect(m_setPathButton, &QPushButton::clicked, this, &UICommandPathView::onBtnEdit);
    connect(m_clearPathButton, &QPushButton::clicked, this, &UICommandPathView::onClearPath);
    connect(m_okButton, &QPushButton::clicked, this, &UICommandPathView::onOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &UICommandPathView::onCancel);

    fill(selectKey);
}

UICommandPathView::~UICommandPathView() = default;

void UICommandPathView::fill(const QString& selectKey)
{
    m_tree->setHeaderLabels({tr("Executable File"), tr("Path"), tr("Provide Functions")});
    // Clearing first means a repeated fill() replaces the rows instead of adding to them.
    m_tree->clear();
    // A copy taken under the table's lock: a run may record a path meanwhile.
    const KCommandPath::Map entries = KCommandPath::instance()->entries();
    for (const auto& [key, item] : entries) {
        auto* row = new QTreeWidgetItem(m_tree);
        row->setText(KeyColumn, QString::fromStdString(key));
        row->setText(PathColumn, QString::fromStdString(item.getCommandPath()));
        row->setText(FunctionsColumn, QString::fromStdString(item.getSubCommandStr()));
        // An empty selectKey selects nothing; a matching row is also scrolled into view.
        if (!selectKey.isEmpty() && row->text(KeyColumn) == selectKey) {
            row->setSelected(true);
            m_tree->scrollToItem(row, QAbstractItemView::EnsureVisible);
        }
    }
}

QTreeWidgetItem* UICommandPathView::selectedRow() const
{
    // When several rows are selected, only the first is used.
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

bool UICommandPathView::onEditVar(QTreeWidgetItem* pItem, int /*column*/)
{
    if (!pItem)
        return false;
    const QString key = pItem->text(KeyColumn);
    // Opens in the folder of the row's current path, filtered on the program name from
    // programFilter().
    QFileDialog dialog(this, tr("Set Path For  %1").arg(key), QFileInfo(pItem->text(PathColumn)).absolutePath(),
                       programFilter(key));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // AnyFile also accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    QString path;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path = dialog.selectedFiles().constFirst();
    // A cancelled dialog or an empty choice leaves the row as it was and answers false.
    if (path.isEmpty())
        return false;
    // Only the tree changes here; the table gets the path in onOK().
    pItem->setText(PathColumn, QDir::toNativeSeparators(path));
    return true;
}

void UICommandPathView::onBtnEdit()
{
    // With no row selected, selectedRow() is null and onEditVar() returns false at once.
    onEditVar(selectedRow(), PathColumn);
}

void UICommandPathView::onClearPath()
{
    QTreeWidgetItem* row = selectedRow();
    if (!row)
        return;
    const auto answer = EditorMessages::question(
        this, tr("Clear path for executor"), tr("Do you want to clear the path for %1?").arg(row->text(KeyColumn)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::No)
        row->setText(PathColumn, QString());
}

void UICommandPathView::onOK()
{
    KCommandPath* table = KCommandPath::instance();
    for (int index = 0; index < m_tree->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = m_tree->topLevelItem(index);
        // Every row is written, edited or not, so unchanged paths are stored again as the tree
        // shows them.
        table->setValue(row->text(KeyColumn).toStdString(), std::string(), std::string(),
                        row->text(PathColumn).toStdString(), true);
    }
    // The table keeps the new paths for this session even when its file
    // cannot take them; the user must know that a restart loses them.
    std::string error;
    if (!table->save(&error)) {
        EditorMessages::warning(this, tr("Save Application Paths"),
                                tr("The application paths could not be saved to %1, so they last only until "
                                   "Tolvane ends:\n%2")
                                    .arg(QDir::toNativeSeparators(QString::fromStdString(table->fileName())),
                                         QString::fromStdString(error)),
                                QMessageBox::Ok, QMessageBox::Ok);
    }
    // Accepted even after a failed save, since the table already holds the new paths.
    accept();
}

void UICommandPathView::onCancel()
{
    // Tree edits are simply dropped, because only onOK() writes to the table.
    reject();
}
