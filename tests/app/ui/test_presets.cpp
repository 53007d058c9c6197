// test-display: xvfb
// The preset menu of an operation dialog, the add-preset dialog and the
// Presets Manager, driven through their widgets under a private X server:
// the menu's items and their order, recent presets, names that exist,
// blank names, removing, OK and Cancel, Export and Import through the file
// dialog, and the two sides seeing each other's changes through the file.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include <sys/stat.h>

#include "app/task_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/operation_host.h"
#include "core/preset_manager.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/presets/add_preset_dlg.h"
#include "ui/presets/operation_icon.h"
#include "ui/presets/preset_dialog.h"
#include "ui/presets/preset_menu.h"
#include "ui/presets/preset_table_item.h"

namespace {

constexpr int kBrightness = 6;   // Brightness/Contrast
constexpr int kSaturation = 34;  // Saturation
constexpr int kWhiteBalance = 27;
constexpr int kCrop = 1;

}  // namespace

// A small operation dialog: one value ("gain") that the menu stores in
// presets and puts back, an OK button that records the recent preset as the
// operation dialogs do, and a Presets button carrying the menu.
class TestOperationDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit TestOperationDlg(int operation_id, QWidget* parent = nullptr) : CustomDialog(parent) {
        setWindowTitle(QStringLiteral("Test operation"));
        menu = new QPresetMenu(this);
        menu->buildMenu(operation_id);
        auto* layout = new QVBoxLayout(this);
        presets = new QPushButton(QStringLiteral("Presets"));
        presets->setMenu(menu);
        ok = new QPushButton(QStringLiteral("OK"));
        layout->addWidget(presets);
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, [this] { menu->storeRecentPreset(); });
        setFixedSize(200, 100);
    }

    QPresetMenu* menu;
    QPushButton* presets;
    QPushButton* ok;
    int gain = 0;
    int applied = 0;
    int defaults = 0;

public slots:
    void presetCreate(_preset_item& preset) {
        zel::_config_params params = preset.parameters();
        params.set_int("gain", gain);
        preset.set_parameters(params);
    }
    void presetApply(_preset_item preset) {
        gain = preset.parameters().get_int_or("gain", -1);
        ++applied;
    }
    void presetDefault() {
        gain = 0;
        ++defaults;
    }
};

namespace {

// The widget of type T that `modal` is or holds (a framed dialog's modal
// widget is its frame).
template <class T>
T* find_in(QWidget* modal) {
    if (auto* t = qobject_cast<T*>(modal)) return t;
    return modal ? modal->findChild<T*>() : nullptr;
}

// Like when_modal, for the first modal widget that holds a T: a box that
// follows a closing dialog is not mistaken for that dialog.
template <class T>
void presets_when_modal_holds(std::function<void(T*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, answer]() {
        QWidget* modal = QApplication::activeModalWidget();
        T* target = modal && modal->isVisible() ? find_in<T>(modal) : nullptr;
        if (!target || !target->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(target);
    });
    timer->start();
}

void presets_click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

QStringList action_texts(const QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QAction* action_named(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Opens the dialog's menu from its Presets button and clicks the item. The
// button runs the menu modally, so the item is clicked from a timer; false
// when the menu has no such item.
bool choose_preset(TestOperationDlg& dialog, const QString& text) {
    QPresetMenu* menu = dialog.menu;
    bool found = false;
    auto* timer = new QTimer(&dialog);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, menu, [timer, menu, text, &found] {
        if (!menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed()) return;
        timer->stop();
        timer->deleteLater();
        QAction* action = action_named(menu, text);
        found = action != nullptr;
        if (found)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        else
            menu->hide();
    });
    timer->start();
    presets_click(dialog.presets);  // returns when the menu has closed
    return found && QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000);
}

// Types `name` into the add-preset dialog and confirms it with its OK button.
void type_name_and_confirm(addPresetDlg* dialog, const QString& name) {
    QTest::keyClicks(dialog->lineEdit(), name);
    presets_click(dialog->buttonBox()->button(QDialogButtonBox::Ok));
}

_preset_item make_preset(int operation, int kind, const QString& description, int gain) {
    _preset_item preset(operation);
    preset.set_kind(kind);
    preset.set_description(description);
    zel::_config_params params;
    params.set_int("gain", gain);
    preset.set_parameters(params);
    return preset;
}

// Writes a presets file holding `presets`, in order, at the current path.
void write_store(const QList<_preset_item>& presets) {
    QPresetManager store;
    for (const _preset_item& preset : presets) ASSERT_TRUE(store.addPreset(preset));
    ASSERT_TRUE(store.save(false));
}

QList<_preset_item> stored_presets() {
    QPresetManager store;
    store.load();
    return store.presets();
}

QStringList descriptions(const QList<_preset_item>& presets) {
    QStringList out;
    for (const _preset_item& p : presets)
        out << QStringLiteral("%1:%2:%3").arg(p.operation_id()).arg(_preset_item::kind_text(p.kind()), p.description());
    return out;
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of the Manager's table as "operation|preset".
QStringList table_rows(QTableWidget* table) {
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + "|" + table->item(row, 1)->text();
    return rows;
}

void presets_click_row(QTableWidget* table, int row) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 1)).center());
}

// Answers the next file dialog with `path`: its folder chosen, its name typed
// into the file name field. (selectFile alone leaves the field as it is once
// the field has the focus, which on a slow machine it may already have.)
void answer_presets_file_dialog(const QString& path, QString* caption = nullptr) {
    presets_when_modal_holds<QFileDialog>([path, caption](QFileDialog* dialog) {
        if (caption) *caption = dialog->windowTitle();
        dialog->selectFile(path);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(path).fileName());
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

class PresetsGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogSystemView = false;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = QStringLiteral("presets-gui-%1").arg(QString::fromLatin1(info->name()));
        path = app_test_scratch(folder, QStringLiteral("presets.xml"));
        QFile::remove(path);
        QPresetManager::setPresetsPath(path);
    }
    void TearDown() override { dialogSystemView = true; }

    QString folder;
    QString path;
};

TEST_F(PresetsGuiTest, MenuWithoutPresetsAndTheRecentPresetOfTheLastConfirm) {
    TestOperationDlg dialog(kBrightness);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.frame()));
    EXPECT_EQ(action_texts(dialog.menu), (QStringList{"Add preset", "-", "Default"}));

    dialog.gain = 7;
    ASSERT_TRUE(choose_preset(dialog, "Default"));
    EXPECT_EQ(dialog.defaults, 1);
    EXPECT_EQ(dialog.gain, 0);

    // Confirmed twice with other settings: one recent preset, the second.
    dialog.gain = 5;
    presets_click(dialog.ok);
    dialog.gain = 9;
    presets_click(dialog.ok);
    const QList<_preset_item> stored = stored_presets();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].kind(), int(_preset_item::KIND_RECENT));
    EXPECT_EQ(stored[0].description(), QString());

    TestOperationDlg next(kBrightness);
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.frame()));
    EXPECT_EQ(action_texts(next.menu), (QStringList{"Add preset", "-", "Default", "Recent"}));
    ASSERT_TRUE(choose_preset(next, "Recent"));
    EXPECT_EQ(next.applied, 1);
    EXPECT_EQ(next.gain, 9);

    // Another operation has no recent preset of its own.
    TestOperationDlg other(kSaturation);
    EXPECT_EQ(action_texts(other.menu), (QStringList{"Add preset", "-", "Default"}));
}

TEST_F(PresetsGuiTest, ConstPresetsComeBeforeUserPresetsAndTheDataFollowTheOrder) {
    write_store({make_preset(kBrightness, _preset_item::KIND_USER, "Soft", 1),
                 make_preset(kBrightness, _preset_item::KIND_CONST, "Factory A", 2),
                 make_preset(kSaturation, _preset_item::KIND_USER, "Vivid", 3),
                 make_preset(kBrightness, _preset_item::KIND_USER, "Hard", 4),
                 make_preset(kBrightness, _preset_item::KIND_CONST, "Factory B", 5),
                 make_preset(kBrightness, _preset_item::KIND_RECENT, "", 6)});
    TestOperationDlg dialog(kBrightness);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.frame()));
    EXPECT_EQ(action_texts(dialog.menu),
              (QStringList{"Add preset", "-", "Default", "Recent", "Factory A", "Factory B", "Soft", "Hard"}));
    QList<int> data;
    for (QAction* action : dialog.menu->actions())
        if (!action->isSeparator()) data << action->data().toInt();
    EXPECT_EQ(data, (QList<int>{1, 2, 3, 4, 5, 6, 7}));

    dialog.menu->popup(dialog.presets->mapToGlobal(QPoint(0, dialog.presets->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.menu));
    save_screenshot(dialog.menu, "presets_menu");
    dialog.menu->hide();

    const struct {
        const char* item;
        int gain;
    } cases[] = {{"Factory A", 2}, {"Factory B", 5}, {"Soft", 1}, {"Hard", 4}, {"Recent", 6}};
    for (const auto& c : cases) {
        ASSERT_TRUE(choose_preset(dialog, c.item)) << c.item;
        EXPECT_EQ(dialog.gain, c.gain) << c.item;
    }
    EXPECT_EQ(dialog.applied, 5);
}

TEST_F(PresetsGuiTest, AddingPresetsThroughTheMenu) {
    TestOperationDlg dialog(kBrightness);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.frame()));

    // A new name is stored with the dialog's settings and listed at once.
    dialog.gain = 3;
    QString shot;
    presets_when_modal_holds<addPresetDlg>([&](addPresetDlg* add) {
        EXPECT_EQ(add->frame()->size().width(), 253);
        EXPECT_EQ(add->size(), QSize(253, 117));
        EXPECT_EQ(add->windowTitle(), QString("Add preset"));
        EXPECT_FALSE(add->buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());
        QTest::keyClicks(add->lineEdit(), "Portrait");
        shot = save_screenshot(add->frame(), "presets_add_dialog");
        presets_click(add->buttonBox()->button(QDialogButtonBox::Ok));
    });
    ASSERT_TRUE(choose_preset(dialog, "Add preset"));
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(descriptions(stored_presets()), (QStringList{"6:user:Portrait"}));
    EXPECT_EQ(action_texts(dialog.menu), (QStringList{"Add preset", "-", "Default", "Portrait"}));
    EXPECT_EQ(stored_presets()[0].parameters().get_int_or("gain", -1), 3);

    // The same name again for this operation: the warning, nothing stored.
    const QByteArray before = file_bytes(path);
    dialog.gain = 8;
    QString title, text;
    presets_when_modal_holds<addPresetDlg>([&](addPresetDlg* add) {
        type_name_and_confirm(add, "Portrait");
        presets_when_modal_holds<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            save_screenshot(box->window(), "presets_name_exists");
            presets_click(box->button(QMessageBox::Ok));
        });
    });
    ASSERT_TRUE(choose_preset(dialog, "Add preset"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty() && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_EQ(title, QString("Warning"));
    EXPECT_EQ(text, QString("Preset named Portrait already exists"));
    EXPECT_EQ(file_bytes(path), before);

    // The same name for another operation is its own preset.
    TestOperationDlg other(kSaturation);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.frame()));
    presets_when_modal_holds<addPresetDlg>([&](addPresetDlg* add) { type_name_and_confirm(add, "Portrait"); });
    ASSERT_TRUE(choose_preset(other, "Add preset"));
    EXPECT_EQ(descriptions(stored_presets()), (QStringList{"6:user:Portrait", "34:user:Portrait"}));

    // A blank name cannot be confirmed, neither by the button nor by Enter.
    const QByteArray two = file_bytes(path);
    bool ok_enabled = true, still_open = false;
    presets_when_modal_holds<addPresetDlg>([&](addPresetDlg* add) {
        QTest::keyClicks(add->lineEdit(), "   ");
        QPushButton* ok = add->buttonBox()->button(QDialogButtonBox::Ok);
        ok_enabled = ok->isEnabled();
        presets_click(ok);
        QTest::keyClick(add->lineEdit(), Qt::Key_Return);
        still_open = add->isVisible();
        presets_click(add->buttonBox()->button(QDialogButtonBox::Cancel));
    });
    ASSERT_TRUE(choose_preset(other, "Add preset"));
    EXPECT_FALSE(ok_enabled);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(file_bytes(path), two);
}

TEST_F(PresetsGuiTest, ManagerListsRemovesAndWritesOnOkOnly) {
    write_store({make_preset(kBrightness, _preset_item::KIND_USER, "Soft", 1),
                 make_preset(kBrightness, _preset_item::KIND_RECENT, "", 2),
                 make_preset(kWhiteBalance, _preset_item::KIND_CONST, "Daylight", 3),
                 make_preset(kSaturation, _preset_item::KIND_USER, "Vivid", 4),
                 make_preset(kCrop, _preset_item::KIND_USER, "Square", 5),
                 make_preset(5, _preset_item::KIND_USER, "No icon", 6)});  // Fast Resize: no icon
    const QByteArray original = file_bytes(path);

    // Cancel after a removal writes nothing.
    {
        QPresetDialog manager;
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.frame()));
        QTableWidget* table = manager.table();
        ASSERT_EQ(table->rowCount(), 5);
        presets_click_row(table, 0);
        presets_click(manager.button("pushButtonRemove"));
        EXPECT_EQ(table->rowCount(), 4);
        presets_click(manager.button("pushButtonCancel"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.frame()->isVisible(); }, 5000));
        EXPECT_EQ(manager.result(), int(QDialog::Rejected));
        EXPECT_EQ(file_bytes(path), original);
    }

    for (bool system : {true, false}) {
        dialogSystemView = system;
        QPresetDialog manager;
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.frame()));
        QTableWidget* table = manager.table();
        EXPECT_EQ(manager.windowTitle(), QString("Presets Manager"));
        EXPECT_EQ(table_rows(table), (QStringList{"Brightness/Contrast|Soft", "White Balance|Daylight",
                                                  "Saturation|Vivid", "Crop|Square", "Fast Resize|No icon"}));
        for (int row = 0; row < 4; ++row) {
            EXPECT_FALSE(table->item(row, 0)->icon().isNull()) << row;
            EXPECT_EQ(table->rowHeight(row), 20);
            EXPECT_NE(dynamic_cast<QPresetTableItem*>(table->item(row, 0)), nullptr);
        }
        EXPECT_TRUE(table->item(4, 0)->icon().isNull());
        // Both columns half the table's width less 20 pixels, set once the
        // frame has laid the dialog out.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const int half = table->width() / 2 - 20;
                return table->columnWidth(0) == half && table->columnWidth(1) == half;
            },
            5000))
            << table->columnWidth(0) << " " << table->width();
        save_screenshot(manager.frame(), system ? "presets_manager_system" : "presets_manager_custom");
        if (system) {
            presets_click(manager.button("pushButtonCancel"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.frame()->isVisible(); }, 5000));
            continue;
        }

        // Select All and Deselect All, then two rows by clicks.
        presets_click(manager.button("pushButtonSelectAll"));
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 5);
        presets_click(manager.button("pushButtonDeselectAll"));
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 0);
        presets_click_row(table, 0);
        presets_click_row(table, 3);
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2);
        presets_click(manager.button("pushButtonRemove"));
        EXPECT_EQ(table_rows(table).size(), 3);
        EXPECT_EQ(file_bytes(path), original);  // nothing written before OK
        presets_click(manager.button("pushButtonOk"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.frame()->isVisible(); }, 5000));
        EXPECT_EQ(manager.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(descriptions(stored_presets()),
              (QStringList{"6:recent:", "27:const:Daylight", "34:user:Vivid", "5:user:No icon"}));
    EXPECT_TRUE(run_tool("xmllint", {"--noout", path}));
}

TEST_F(PresetsGuiTest, ExportWritesUserPresetsAndImportRefillsTheTable) {
    write_store({make_preset(kBrightness, _preset_item::KIND_USER, "Soft", 1),
                 make_preset(kBrightness, _preset_item::KIND_RECENT, "", 2),
                 make_preset(kWhiteBalance, _preset_item::KIND_CONST, "Daylight", 3)});
    const QString exported = app_test_scratch(folder, "shared presets.xml");
    const QString other = app_test_scratch(folder + "/other", "brought.xml");
    QFile::remove(exported);

    QPresetDialog manager;
    manager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.frame()));
    QString caption;
    answer_presets_file_dialog(exported, &caption);
    presets_click(manager.button("pushButtonExport"));
    EXPECT_EQ(caption, QString("Save presets file"));
    EXPECT_EQ(QSettings().value("Settings/Presets").toString(), exported);
    EXPECT_EQ(descriptions(stored_presets()), (QStringList{"6:user:Soft"}));
    EXPECT_TRUE(run_tool("xmllint", {"--noout", exported}));

    // A file dialog closed without a choice changes nothing.
    presets_when_modal_holds<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    presets_click(manager.button("pushButtonImport"));
    EXPECT_EQ(QSettings().value("Settings/Presets").toString(), exported);
    EXPECT_EQ(manager.table()->rowCount(), 2);

    // Import: another file, and the table shows its presets.
    QPresetManager::setPresetsPath(other);
    write_store({make_preset(kSaturation, _preset_item::KIND_USER, "Vivid", 4),
                 make_preset(kCrop, _preset_item::KIND_CONST, "Square", 5)});
    QPresetManager::setPresetsPath(exported);
    answer_presets_file_dialog(other, &caption);
    presets_click(manager.button("pushButtonImport"));
    EXPECT_EQ(caption, QString("Open presets file"));
    EXPECT_EQ(QSettings().value("Settings/Presets").toString(), other);
    EXPECT_EQ(table_rows(manager.table()), (QStringList{"Saturation|Vivid", "Crop|Square"}));
    presets_click(manager.button("pushButtonCancel"));
}

TEST_F(PresetsGuiTest, MenuAndManagerSeeEachOthersChanges) {
    write_store({make_preset(kBrightness, _preset_item::KIND_USER, "Soft", 1)});
    TestOperationDlg dialog(kBrightness);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.frame()));

    // Made in the menu, listed by the Manager.
    presets_when_modal_holds<addPresetDlg>([&](addPresetDlg* add) { type_name_and_confirm(add, "Night"); });
    ASSERT_TRUE(choose_preset(dialog, "Add preset"));
    {
        QPresetDialog manager;
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.frame()));
        EXPECT_EQ(table_rows(manager.table()),
                  (QStringList{"Brightness/Contrast|Soft", "Brightness/Contrast|Night"}));
        // Removed in the Manager, gone from the menu when it is built again.
        presets_click_row(manager.table(), 0);
        presets_click(manager.button("pushButtonRemove"));
        presets_click(manager.button("pushButtonOk"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.frame()->isVisible(); }, 5000));
    }
    dialog.menu->buildMenu(kBrightness);
    EXPECT_EQ(action_texts(dialog.menu), (QStringList{"Add preset", "-", "Default", "Night"}));

    // A menu built before the Manager's change does not undo it when it
    // stores the recent preset.
    TestOperationDlg stale(kBrightness);
    stale.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stale.frame()));
    write_store({make_preset(kBrightness, _preset_item::KIND_USER, "Night", 1),
                 make_preset(kSaturation, _preset_item::KIND_USER, "Vivid", 2)});
    presets_click(stale.ok);
    EXPECT_EQ(descriptions(stored_presets()), (QStringList{"6:user:Night", "34:user:Vivid", "6:recent:"}));
}


// ---- a presets file that cannot be read ----------------------------------

// Answers every modal T that shows while it lives, counting them.
template <class T>
class modalWatcher {
public:
    explicit modalWatcher(std::function<void(T*)> answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            T* target = modal && modal->isVisible() ? find_in<T>(modal) : nullptr;
            if (!target || !target->isVisible()) return;
            ++seen;
            answer(target);
        });
        timer_.start();
    }
    int seen = 0;

private:
    QTimer timer_;
};

// Answers every message box with OK while it lives, noting title and text.
struct boxWatcher {
    boxWatcher()
        : watcher([this](QMessageBox* box) {
              titles << box->windowTitle();
              texts << box->text();
              if (texts.size() == 1) save_screenshot(box->window(), "presets_unreadable_file");
              presets_click(box->button(QMessageBox::Ok));
          }) {}
    QStringList titles;
    QStringList texts;
    modalWatcher<QMessageBox> watcher;
};

// A presets file that cannot be read, made at `path`, and the reason the
// reader gives.
struct damagedPresetsFile {
    const char* what;
    std::function<void(const QString& path)> make;
    const char* reason;
};

const damagedPresetsFile k_damaged[] = {
    {"malformed",
     [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("<operations>\n<operation description=\"Soft\" kind=\"user\"");
     },
     "not well-formed XML (line 2)"},
    {"too large",  // sparse: larger than the reader takes, holding nothing
     [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("<operations/>");
         ASSERT_TRUE(file.resize(QPresetManager::k_max_file_size + 1));
     },
     "the file is too large"},
    {"another kind",  // well-formed, but no presets file
     [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("<?xml version=\"1.0\"?><settings/>");
     },
     "not a presets file (its root element is \"settings\", not \"operations\")"},
    // The last row: the open dialog cannot choose it.
    {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + "/inside")); },
     "the file can't be opened"},
};

// What must stay as it was: the kind, inode, size and time of the entry and
// the bytes of a small file.
QByteArray fingerprint(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
    QByteArray out = QByteArray::number(qulonglong(st.st_mode)) + ":" + QByteArray::number(qulonglong(st.st_ino)) +
                     ":" + QByteArray::number(qlonglong(st.st_size)) + ":" +
                     QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + "." +
                     QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
    if (S_ISREG(st.st_mode) && st.st_size < 4096) out += ":" + file_bytes(path);
    return out;
}

QString reader_error(const QString& path, const char* reason) {
    return QStringLiteral("Can't read the presets file \"%1\": %2").arg(path, QString::fromLatin1(reason));
}

// The presets store made of the row's damaged file, in a folder of its own
// under `folder`: its path.
QString damaged_store(const QString& folder, const damagedPresetsFile& damaged) {
    const QString file = app_test_scratch(folder + "/" + damaged.what, QStringLiteral("presets.xml"));
    QPresetManager::setPresetsPath(file);
    damaged.make(file);
    return file;
}

// The Presets Manager over a presets file that cannot be read says why in
// place of the table, and its OK leaves the file as it was; after the last
// one, a file that reads is imported: it is listed, and OK writes that one.
TEST_F(PresetsGuiTest, ManagerShowsWhyItCannotReadTheFileAndOkLeavesItAlone) {
    const QString good = app_test_scratch(folder + "/good", QStringLiteral("presets.xml"));
    QPresetManager::setPresetsPath(good);
    write_store({make_preset(kSaturation, _preset_item::KIND_USER, "Vivid", 4),
                 make_preset(kCrop, _preset_item::KIND_USER, "Square", 5)});
    for (const damagedPresetsFile& damaged : k_damaged) {
        SCOPED_TRACE(damaged.what);
        const QString file = damaged_store(folder, damaged);
        const QByteArray before = fingerprint(file);

        QPresetDialog manager;
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.frame()));
        auto* why = manager.findChild<QLabel*>(QStringLiteral("labelError"));
        ASSERT_NE(why, nullptr);
        EXPECT_TRUE(why->isVisible());
        EXPECT_EQ(why->text(), reader_error(file, damaged.reason));
        EXPECT_FALSE(manager.table()->isVisible());
        if (QLatin1String(damaged.what) == QLatin1String("another kind"))
            save_screenshot(manager.frame(), "presets_manager_unreadable_file");
        const bool last = &damaged == &k_damaged[std::size(k_damaged) - 1];
        if (last) {
            answer_presets_file_dialog(good);
            presets_click(manager.button("pushButtonImport"));
            EXPECT_FALSE(why->isVisible());
            EXPECT_TRUE(manager.table()->isVisible());
            EXPECT_EQ(table_rows(manager.table()), (QStringList{"Saturation|Vivid", "Crop|Square"}));
            presets_click_row(manager.table(), 0);
            presets_click(manager.button("pushButtonRemove"));
        }
        presets_click(manager.button("pushButtonOk"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.frame()->isVisible(); }, 5000));
        EXPECT_EQ(manager.result(), int(QDialog::Accepted));
        EXPECT_EQ(fingerprint(file), before);
        if (last) {
            EXPECT_EQ(QPresetManager::presetsPath(), good);
            EXPECT_EQ(descriptions(stored_presets()), QStringList{"1:user:Square"});
        }
    }
}

// OK in an adjustment dialog and the menu's Add preset store nothing over a
// presets file that cannot be read: OK says so once for the file, Add preset
// each time it is chosen, and the file stays as it was.
TEST_F(PresetsGuiTest, MenuLeavesAPresetsFileThatCannotBeReadAsItWas) {
    start_library_for_tests();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    operationHost host(QString::fromLatin1(info->name()), QString::fromStdString(app_test_root()));
    host.openImage(make_test_state(60, 40));
    const QString notStored = QStringLiteral("The preset is not stored; the presets file is left as it is.");

    // OK in the Brightness/Contrast dialog, as the user confirms it.
    const auto confirm = [&host](const QString& ev) {
        auto* dialog = new brightnessContrastDlg(&host);
        host.showOperationDialog(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("editBrightness"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, ev);
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_TRUE(QTest::qWaitFor([ok] { return ok->isEnabled(); }, 5000));
        QPointer<brightnessContrastDlg> guard(dialog);
        presets_click(ok);
        ASSERT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull() || !guard->isVisible(); }, 5000));
    };

    for (const damagedPresetsFile& damaged : k_damaged) {
        SCOPED_TRACE(damaged.what);
        const QString file = damaged_store(folder, damaged);
        const QByteArray before = fingerprint(file);
        const QString error = reader_error(file, damaged.reason);
        const int okCalls = host.okCalls;
        {
            boxWatcher boxes;
            confirm(QStringLiteral("0.5"));
            EXPECT_EQ(host.okCalls, okCalls + 1);  // the operation itself is applied
            EXPECT_EQ(boxes.texts, QStringList{error + "\n\n" + notStored});
            EXPECT_EQ(boxes.titles, QStringList{"Warning"});
            // Confirmed again: told once is enough.
            confirm(QStringLiteral("0.25"));
            EXPECT_EQ(boxes.texts.size(), 1);
        }
        EXPECT_EQ(fingerprint(file), before);

        // Add preset says so at once, asks for no name and stores nothing.
        TestOperationDlg dialog(kBrightness);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.frame()));
        EXPECT_EQ(action_texts(dialog.menu), (QStringList{"Add preset", "-", "Default"}));
        for (int attempt = 0; attempt < 2; ++attempt) {
            boxWatcher boxes;
            modalWatcher<addPresetDlg> names([](addPresetDlg* add) { type_name_and_confirm(add, "Portrait"); });
            ASSERT_TRUE(choose_preset(dialog, "Add preset"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty() && !QApplication::activeModalWidget(); },
                                        5000));
            EXPECT_EQ(boxes.texts, QStringList{error + "\n\n" + notStored}) << attempt;
            EXPECT_EQ(names.seen, 0) << attempt;
            EXPECT_EQ(fingerprint(file), before) << attempt;
        }
    }

    // Once the file reads again, OK stores the recent preset in it.
    const QString good = app_test_scratch(folder + "/good", QStringLiteral("presets.xml"));
    QPresetManager::setPresetsPath(good);
    write_store({make_preset(kSaturation, _preset_item::KIND_USER, "Vivid", 4)});
    confirm(QStringLiteral("0.5"));
    EXPECT_EQ(descriptions(stored_presets()), (QStringList{"34:user:Vivid", "6:recent:"}));
}

// Import refuses a presets file that cannot be read with the reader's
// error: the store, its setting and the table stay, and so does the file.
TEST_F(PresetsGuiTest, ImportRefusesAPresetsFileThatCannotBeRead) {
    write_store({make_preset(kBrightness, _preset_item::KIND_USER, "Soft", 1)});
    const QByteArray store = file_bytes(path);
    QPresetDialog manager;
    manager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.frame()));
    ASSERT_EQ(table_rows(manager.table()), QStringList{"Brightness/Contrast|Soft"});

    // A folder (the last row) cannot be chosen in the open dialog: the files
    // only.
    for (std::size_t row = 0; row + 1 < std::size(k_damaged); ++row) {
        const damagedPresetsFile& damaged = k_damaged[row];
        SCOPED_TRACE(damaged.what);
        const QString file = app_test_scratch(folder + "/" + damaged.what, QStringLiteral("brought.xml"));
        damaged.make(file);
        const QByteArray before = fingerprint(file);
        boxWatcher boxes;
        answer_presets_file_dialog(file);
        presets_click(manager.button("pushButtonImport"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty() && !QApplication::activeModalWidget(); },
                                    5000));
        EXPECT_EQ(boxes.texts, QStringList{reader_error(file, damaged.reason)});
        EXPECT_EQ(boxes.titles, QStringList{"Warning"});
        EXPECT_EQ(QPresetManager::presetsPath(), path);
        EXPECT_EQ(table_rows(manager.table()), QStringList{"Brightness/Contrast|Soft"});
        EXPECT_EQ(fingerprint(file), before);
    }
    // OK writes the store it showed, where it was.
    presets_click_row(manager.table(), 0);
    presets_click(manager.button("pushButtonRemove"));
    presets_click(manager.button("pushButtonOk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.frame()->isVisible(); }, 5000));
    EXPECT_NE(file_bytes(path), store);
    EXPECT_TRUE(stored_presets().isEmpty());
}

}  // namespace

#include "test_presets.moc"
