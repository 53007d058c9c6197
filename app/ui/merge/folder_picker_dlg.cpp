/*
 * Extends Qt's widget-based folder dialog with a field for the number of source images per scene.
 * The text is parsed on every change. A valid count is stored in the settings at once, and
 * validity gates the Choose button together with what the folder view itself wants. An event
 * filter on Choose records the view's own enable and disable decisions and disables the button
 * again while the count is invalid. browseForFolder() runs the picker modally and returns the
 * first selected path.
 */
#include "ui/merge/folder_picker_dlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>

#include "core/merge_scenes.h"

namespace {

const char* const kFolderPickerShotsKey = "Settings/MergeShotsPerScene";

}  // namespace

folderPickerDlg::folderPickerDlg(const QString& startFolder, QWidget* owner)
    : QFileDialog(owner, tr("Browsing"), startFolder) {
    setObjectName(QStringLiteral("folderPickerDlg"));
    // The non-native dialog is required: the grid layout and the button box used below exist only
    // in Qt's widget dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ShowDirsOnly, true);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);

    m_shotsLabel = new QLabel(tr("Number of source images per scene:"), this);
    m_shotsLabel->setObjectName(QStringLiteral("shotsLabel"));
    m_shotsEdit = new QLineEdit(this);
    m_shotsEdit->setObjectName(QStringLiteral("shotsEdit"));
    // The validator admits up to three digits, including empty text. The actual range is decided
    // by parse_shots_per_scene().
    m_shotsEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_shotsEdit));
    m_shotsEdit->setMaximumWidth(m_shotsEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    m_shotsLabel->setBuddy(m_shotsEdit);
    // The row is appended below the existing rows and spans every column. If the layout is not a
    // grid, the field is never shown.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        auto* row = new QHBoxLayout;
        row->addWidget(m_shotsLabel);
        row->addWidget(m_shotsEdit);
        row->addStretch(1);
        grid->addLayout(row, grid->rowCount(), 0, 1, grid->columnCount());
    }

    if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) m_choose = qobject_cast<QPushButton*>(button);
    }
    if (m_choose) {
        // This records the state the view chose before the filter starts watching.
        m_viewWantsChoose = m_choose->isEnabled();
        m_choose->installEventFilter(this);
    }

    // The stored count is parsed before textChanged is connected, so filling the field does not
    // write the setting back.
    m_shotsEdit->setText(QString::number(QSettings().value(kFolderPickerShotsKey, merge_shots_default).toInt()));
    int shots = 0;
    m_valid = parse_shots_per_scene(m_shotsEdit->text(), shots);
    applyChooseState();
    connect(m_shotsEdit, &QLineEdit::textChanged, this, &folderPickerDlg::shotsChanged);
}

void folderPickerDlg::shotsChanged(const QString& text) {
    int shots = 0;
    m_valid = parse_shots_per_scene(text, shots);
    // An invalid count is never stored; the last valid one stays in the settings.
    if (m_valid) QSettings().setValue(kFolderPickerShotsKey, shots);
    applyChooseState();
}

void folderPickerDlg::applyChooseState() {
    if (!m_choose) return;
    // m_adjusting brackets the dialog's own setEnabled() call, so the filter does not mistake it
    // for a decision made by the view.
    m_adjusting = true;
    m_choose->setEnabled(m_viewWantsChoose && m_valid);
    m_adjusting = false;
}

bool folderPickerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_choose && event->type() == QEvent::EnabledChange && !m_adjusting) {
        m_viewWantsChoose = m_choose->isEnabled();
        // If the view enables Choose while the count is invalid, the button is disabled again at
        // once. If the view disables it, nothing more needs to be done.
        if (m_viewWantsChoose && !m_valid) applyChooseState();
    }
    return QFileDialog::eventFilter(watched, event);
}

void folderPickerDlg::accept() {
    // This refuses any confirmation that goes through accept(), not only the button.
    if (!m_valid) return;
    QFileDialog::accept();
}

QString browseForFolder(const QString& startFolder, QWidget* owner) {
    folderPickerDlg picker(startFolder, owner);
    // The result is empty when the picker is cancelled or nothing is selected.
    if (picker.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = picker.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}
