// The Russian translation. The build extracts every text the sources hold
// (tr, translate, QT_TRANSLATE_NOOP, forms) into its own folder; each must have
// a finished, non-empty Russian text in the committed
// app/ui/translations/ru_RU.ts with the placeholders, accelerator, line breaks
// and closing colon or dots of its source. The compiled ru_RU.qm loads from
// ":/translations/translations" and turns known texts, operation names and a
// form into Russian; dialogs shown in Russian keep every text whole
// (screenshots).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QTranslator>
#include <QXmlStreamReader>
#include <functional>
#include <memory>
#include <vector>

#include "app/task_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/operation_host.h"
#include "core/file_types.h"
#include "core/operation.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/batch/batch_processing_options.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"
#include "ui/dialogs/start_up_dlg.h"
#include "ui/merge/automatic_tone_mapping_dlg.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/merge/merge_settings_dlg.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/operations/color_tuning_dlg.h"
#include "ui/operations/crop_dlg.h"
#include "ui/operations/free_rotate_dlg.h"
#include "ui/operations/noise_elimination_dlg.h"
#include "ui/operations/resize_dlg.h"
#include "ui/operations/saturation_dlg.h"
#include "ui/operations/shadow_highlight_dlg.h"
#include "ui/operations/sharpness_dlg.h"
#include "ui/operations/tint_dlg.h"
#include "ui/operations/veiling_glare_dlg.h"
#include "ui/operations/whitebalance_dlg.h"
#include "core/preset_manager.h"
#include "ui/presets/preset_dialog.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/recipes/recipe_create_dlg.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/undo_redo_dlg.h"

namespace {

// One message of a translation source file.
struct ts_message {
    QString context;
    QString source;
    QString comment;
    bool numerus = false;
    QString type;              // "", "unfinished", "obsolete" or "vanished"
    QStringList translations;  // one text, or the numerus forms

    // The key joins context, source and comment with the U+001F separator, so "ab"+"c" and
    // "a"+"bc" cannot collide, and the same source under another context or comment is a separate
    // message.
    QString key() const { return context + QChar(0x1f) + source + QChar(0x1f) + comment; }
    // Example: context "operationBaseDlg", source "&Cancel" and no comment give: operationBaseDlg
    // | "&Cancel".
    QString where() const {
        return QStringLiteral("%1 | \"%2\"%3")
            .arg(context, source, comment.isEmpty() ? QString() : " (" + comment + ")");
    }
};

// The messages of a .ts file; `error` says why it could not be read.
std::vector<ts_message> read_ts(const QString& path, QString* error) {
    // Reads the file as a stream and carries the current context name from one element to the
    // next. A message is stored only when its <translation> element is reached, so its source and
    // comment must come before it.
    std::vector<ts_message> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot open " + path;
        return out;
    }
    QXmlStreamReader xml(&file);
    QString context;
    ts_message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        // A new context clears the name, so messages met before its <name> do not inherit the
        // previous context.
        if (name == QLatin1String("context")) {
            context.clear();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // A fresh message for each <message> element keeps the source, comment and forms of
            // the previous one from leaking in.
            message = ts_message{};
            message.context = context;
            // This flag decides whether <translation> holds one text or a list of child forms.
            message.numerus = xml.attributes().value("numerus") == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            message.type = xml.attributes().value("type").toString();
            // For a numerus message, each child element of <translation> is read as one form until
            // the translation's end tag.
            if (message.numerus) {
                while (xml.readNextStartElement()) message.translations << xml.readElementText();
            } else {
                message.translations << xml.readElementText();
            }
            // A copy is stored here, so the message must be complete by the time its translation
            // is read.
            out.push_back(message);
        }
    }
    // A parse error is reported, but the messages read before it are still returned.
    if (xml.hasError()) *error = path + ": " + xml.errorString();
    return out;
}

// "%1", "%L2", "%n" in a text, sorted.
QStringList placeholders(const QString& text) {
    // This matches an optional "L" after "%", then one or two digits or "n". Example: "Zoom %L1 of
    // %2" yields "%L1" and "%2", which sort to "%2", "%L1".
    static const QRegularExpression re(QStringLiteral("%L?(\\d{1,2}|n)"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();) out << it.next().captured(0);
    // Sorting makes the comparison ignore order, so a translation may move its placeholders
    // around.
    out.sort();
    return out;
}

// The number of accelerator marks: an "&" before a character other than
// "&" and not starting an entity such as "&lt;".
int accelerators(const QString& text) {
    // The pattern is anchored, and the text handed to it starts at the "&" being checked.
    static const QRegularExpression entity(QStringLiteral("^&(#\\d+|[a-zA-Z]+);"));
    int n = 0;
    // The loop stops one character short, so a trailing "&" with nothing after it is not counted.
    // Example: "&Cancel" gives 1, "A && B" gives 0, and "&lt;b&gt;" gives 0.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;  // "&&" is a plain ampersand
            continue;
        }
        if (!entity.match(QStringView(text).mid(i)).hasMatch()) ++n;
    }
    return n;
}

// The closing mark a translation keeps: a colon or dots.
QString closing_mark(const QString& text) {
    // The text is trimmed so trailing blanks cannot hide the mark. The single ellipsis character
    // counts the same as three dots, so "Open..." and "Открыть…" agree. "Save as:" gives ":", and
    // "Save" gives an empty string.
    const QString t = text.trimmed();
    if (t.endsWith(QStringLiteral("...")) || t.endsWith(QChar(0x2026)))
        return QStringLiteral("...");
    if (t.endsWith(QLatin1Char(':'))) return QStringLiteral(":");
    return QString();
}

// Both paths come from macros, which must expand to string literals because QStringLiteral
// requires them.
const QString kCommitted = QStringLiteral(GLINMERE_TRANSLATION_TS);
const QString kExtracted = QStringLiteral(GLINMERE_EXTRACTED_TS);
const QString kHint = QStringLiteral(
    "\nRun scripts/update-translations.sh and give these texts their Russian in "
    "app/ui/translations/ru_RU.ts.");

// Each extracted message is looked up by key in the committed file. The test collects every fault
// before it reports, so one run lists all missing texts.
TEST(RussianTranslation, EveryTextOfTheSourcesHasFinishedRussian) {
    QString error;
    const std::vector<ts_message> extracted = read_ts(kExtracted, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Far more than a handful: an extraction that found nothing proves nothing.
    ASSERT_GT(extracted.size(), 100u);
    const std::vector<ts_message> committed = read_ts(kCommitted, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // These are pointers into `committed`, which stays unchanged for the rest of the test. If a
    // key appears twice, the later message wins.
    QMap<QString, const ts_message*> by_key;
    for (const ts_message& m : committed) by_key.insert(m.key(), &m);

    QStringList faults;
    for (const ts_message& m : extracted) {
        const ts_message* t = by_key.value(m.key(), nullptr);
        if (!t) {
            faults << m.where() + ": not in the translation";
            continue;
        }
        // Any non-empty type counts as not finished, whether it is "unfinished", "obsolete" or
        // "vanished".
        if (!t->type.isEmpty()) {
            faults << m.where() + ": " + t->type;
            continue;
        }
        // Example: "%n file(s)" needs exactly three forms here, such as "%n файл", "%n файла" and
        // "%n файлов". Two forms or four are reported.
        const qsizetype forms = m.numerus ? 3 : 1;  // Russian: one, few, many
        if (t->translations.size() != forms) {
            faults << m.where() + QStringLiteral(": %1 translated form(s), %2 wanted")
                                      .arg(t->translations.size())
                                      .arg(forms);
            continue;
        }
        // Each blank form is reported on its own, so one message can add several faults.
        for (const QString& text : t->translations)
            if (text.trimmed().isEmpty()) faults << m.where() + ": empty translation";
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " text(s) without finished Russian:\n"
                                  << faults.join('\n').toStdString() << kHint.toStdString();
}

// The check runs over the committed file, including messages the sources no longer hold. It looks
// only at finished translations; the first test reports the rest.
TEST(RussianTranslation, TranslationsKeepPlaceholdersAcceleratorsAndLineBreaks) {
    QString error;
    const std::vector<ts_message> committed = read_ts(kCommitted, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(committed.empty());
    QStringList faults;
    for (const ts_message& m : committed) {
        if (!m.type.isEmpty()) continue;
        for (const QString& text : m.translations) {
            const QString shown = m.where() + " -> \"" + text + "\": ";
            QStringList wanted = placeholders(m.source);
            QStringList got = placeholders(text);
            // A numerus form may leave out the number itself ("одна минута").
            if (m.numerus) {
                wanted.removeAll(QStringLiteral("%n"));
                got.removeAll(QStringLiteral("%n"));
            }
            if (wanted != got)
                faults << shown + "placeholders " + got.join(',') + " instead of " +
                              wanted.join(',');
            if (accelerators(m.source) != accelerators(text))
                faults << shown + QStringLiteral("%1 accelerator(s), the source has %2")
                                      .arg(accelerators(text))
                                      .arg(accelerators(m.source));
            // The reader has already decoded the XML, so only real newline characters are counted
            // here.
            if (m.source.count(QLatin1Char('\n')) != text.count(QLatin1Char('\n')))
                faults << shown + "line breaks differ";
            // Example: source "Save As..." with the translation "Сохранить как…" agrees, but
            // "Сохранить как" fails with "" instead of "...".
            if (closing_mark(m.source) != closing_mark(text))
                faults << shown + "closing mark \"" + closing_mark(text) + "\" instead of \"" +
                              closing_mark(m.source) + "\"";
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// Installs the Russian translation from the resources as the start-up does and
// removes it again.
class RussianInstalled : public ::testing::Test {
protected:
    void SetUp() override {
        // The setup requires exactly one file named ru_RU.qm in this resource folder. A missing
        // file or an extra match fails the test before it runs.
        const QDir folder(QStringLiteral(":/translations/translations"));
        const QStringList found =
            folder.entryList(QStringList{QStringLiteral("ru_RU.qm")}, QDir::Files);
        ASSERT_EQ(found, QStringList{QStringLiteral("ru_RU.qm")});
        // With empty directory, delimiters and suffix, the loader opens exactly this file name.
        ASSERT_TRUE(
            translator.load(folder.filePath(found.first()), QString(), QString(), QString()));
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        dialogSystemView = true;
    }
    // Removing the translator here keeps later tests untranslated. The translator is a member, so
    // it stays alive until it has been removed.
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    QTranslator translator;
};

TEST_F(RussianInstalled, KnownTextsOperationNamesAndFormsComeOutInRussian) {
    struct row {
        const char* context;
        const char* source;
        const char* russian;
    };
    // "EV: %1" is expected to stay unchanged, so the lookup must return the committed text and not
    // just fall back to the source.
    const row rows[] = {
        {"operationBaseDlg", "&Cancel", "О&тмена"},
        {"operationBaseDlg", "&Preview", "&Просмотр"},
        {"baseSetting", "Embbed ICC profile", "Встроить ICC-профиль"},
        {"UStatusBar", "EV: %1", "EV: %1"},
        {"themeMenu", "Display &Theme", "&Тема оформления"},
        {"presetForm", "Presets Manager", "Управление предустановками"},
    };
    for (const row& r : rows)
        EXPECT_EQ(QCoreApplication::translate(r.context, r.source), QString::fromUtf8(r.russian))
            << r.source;

    // Operation names are looked up by their English name at run time.
    EXPECT_EQ(_operation_ui(1).translated_type_name(), QString::fromUtf8("Кадрирование"));
    // The translated name is checked, and the next line shows that the untranslated name for the
    // same number stays English.
    EXPECT_EQ(_operation_ui(24).translated_type_name(), QString::fromUtf8("Тени/света"));
    // ... while the untranslated name stays the key of presets and recipes.
    EXPECT_EQ(operation_type_name(24), QStringLiteral("Shadow/Highlight"));

    // The core's filter texts.
    start_library_for_tests();
    // Only the first and last entries are checked, so the list of patterns in between may change
    // freely.
    const QString filter = _file_type_list(2).filter(true);
    EXPECT_TRUE(filter.startsWith(QString::fromUtf8("Все поддерживаемые изображения (")))
        << filter.toStdString();
    EXPECT_TRUE(filter.endsWith(QString::fromUtf8("Все файлы (*)"))) << filter.toStdString();

    // A form (.ui) built while the translation is installed.
    QPresetDialog manager;
    // The form's title and button must already be Russian, because the dialog is built after the
    // translator is installed.
    EXPECT_EQ(manager.windowTitle(), QString::fromUtf8("Управление предустановками"));
    EXPECT_EQ(manager.button("pushButtonCancel")->text(), QString::fromUtf8("Отмена"));
}

TEST_F(RussianInstalled, DropDownLineRangeTipsAndPresetOperationsComeOutInRussian) {
    // The undo and redo drop-downs: the status line with the plural the
    // number of steps asks for.
    QWidget window;
    QToolButton anchor(&window);
    // `steps` owns the actions, and `actions` only hands raw pointers to the drop-down.
    std::vector<std::unique_ptr<QAction>> steps;
    QVector<QAction*> actions;
    for (int i = 0; i < 5; ++i) {
        steps.push_back(std::make_unique<QAction>(QStringLiteral("step %1").arg(i)));
        actions << steps.back().get();
    }
    struct line {
        const char* prefix;
        int row;  // -1: just opened
        const char* russian;
    };
    // Russian plurals: 1 takes "действие", 2 to 4 take "действия", and 0 or 5 take "действий".
    // Hovering row r counts r+1 steps, so row 0 gives 1 and row 4 gives 5. A list just opened
    // shows 0.
    const line lines[] = {
        {"Undo ", -1, "Отменить 0 действий"}, {"Undo ", 0, "Отменить 1 действие"},
        {"Undo ", 1, "Отменить 2 действия"},  {"Undo ", 4, "Отменить 5 действий"},
        {"Redo ", -1, "Повторить 0 действий"}, {"Redo ", 2, "Повторить 3 действия"},
    };
    for (const line& l : lines) {
        undo_redoDlg list(QString::fromLatin1(l.prefix), &anchor, &window);
        list.set_actions(actions);
        list.showMenu();
        // A synthetic mouse move over the centre of the row stands in for hovering it. The
        // position is in viewport coordinates, and the global position is mapped from it.
        if (l.row >= 0) {
            QWidget* viewport = list.list()->viewport();
            const QPoint at = list.list()->visualItemRect(list.list()->item(l.row)).center();
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        }
        EXPECT_EQ(list.status()->text().toStdString(), l.russian) << l.prefix << l.row;
        // Hiding the list closes it before the next line's list opens. Each list is destroyed at
        // the end of its iteration.
        list.hide();
    }

    // The numeric edits' range tips.
    editValidatorDouble real(0, 10, &window, 2);
    // As constructed, both bounds show two decimals. After setRange, the expected tip shows -1.5
    // and 2 without padding.
    EXPECT_EQ(real.toolTip().toStdString(), "Мин. 0.00\nМакс. 10.00");
    real.setRange(-1.5, 2);
    EXPECT_EQ(real.toolTip().toStdString(), "Мин. -1.5\nМакс. 2");
    editValidatorInt whole(1, 98, &window);
    EXPECT_EQ(whole.toolTip().toStdString(), "Мин. 1\nМакс. 98");

    // The Presets Manager names the operations in Russian; the store keeps
    // their English names.
    const QString store_setting = QSettings().value(QStringLiteral("Settings/Presets")).toString();
    QPresetManager::setPresetsPath(
        app_test_scratch(QStringLiteral("russian-presets"), QStringLiteral("presets.xml")));
    {
        QPresetManager store;
        // This is the operation the table is later expected to show as "Яркость/контраст" and the
        // store to keep as "Brightness/Contrast".
        _preset_item preset(6);
        preset.set_description(QStringLiteral("Mine"));
        preset.set_kind(_preset_item::KIND_USER);
        preset.set_parameter(QStringLiteral("v"), QStringLiteral("1"));
        ASSERT_TRUE(store.addPreset(preset));
        ASSERT_TRUE(store.save(false));
    }
    {
        QPresetDialog manager;
        manager.show();
        ASSERT_EQ(manager.table()->rowCount(), 1);
        // Column 0 holds the translated operation name. Column 1 holds the user's description
        // unchanged.
        EXPECT_EQ(manager.table()->item(0, 0)->text().toStdString(), "Яркость/контраст");
        EXPECT_EQ(manager.table()->item(0, 1)->text().toStdString(), "Mine");
        manager.close();
    }
    // A fresh store reading the same file shows that the English name is what gets saved.
    QPresetManager store;
    ASSERT_TRUE(store.load());
    ASSERT_EQ(store.presets().size(), 1);
    EXPECT_EQ(store.presets().first().name().toStdString(), "Brightness/Contrast");
    QPresetManager::setPresetsPath(store_setting);
}

// Texts of the visible labels, buttons and group titles below `root` that
// need more width than they have.
QStringList texts_cut_short(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Widgets hidden within `root` are skipped, even when the window itself is shown.
        if (!w->isVisibleTo(root)) continue;
        QString text;
        int needed = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Word-wrapped labels can reflow into more lines, so they are not measured. Empty
            // labels are skipped as well.
            if (label->wordWrap() || label->text().trimmed().isEmpty()) continue;
            text = label->text();
            needed = label->minimumSizeHint().width();
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            // Not the size hint: styles widen every push button to 80 pixels
            // and pad its text; the text is cut once it meets the frame.
            if (push->text().trimmed().isEmpty()) continue;
            text = push->text();
            QString plain = text;
            // Every "&" not followed by another "&" is removed. "О&тмена" becomes "Отмена", and "A
            // && B" becomes "A & B", as drawn.
            plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            // The width needed is the drawn text, plus the frame on both sides, plus the icon
            // width and 4 pixels when there is an icon.
            needed = push->fontMetrics().horizontalAdvance(plain) +
                     2 * push->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push) +
                     (push->icon().isNull() ? 0 : push->iconSize().width() + 4);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().trimmed().isEmpty()) continue;
            text = button->text();
            // Check boxes, radio buttons and tool buttons are measured by their size hint, which
            // includes their indicator or icon.
            needed = button->sizeHint().width();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (group->title().isEmpty()) continue;
            text = group->title();
            // The title width is given 8 pixels of room beyond the text.
            needed = group->fontMetrics().horizontalAdvance(group->title()) + 8;
        } else {
            continue;
        }
        // The widget's current width is compared, so the layout must already have run. The caller
        // only measures after the window is exposed and events are processed.
        if (w->width() < needed)
            out << QStringLiteral("\"%1\" (%2): %3 px wide, needs %4")
                       .arg(text, w->metaObject()->className())
                       .arg(w->width())
                       .arg(needed);
    }
    return out;
}

TEST_F(RussianInstalled, DialogsShownInRussianKeepEveryTextWhole) {
    start_library_for_tests();
    // The host opens a 48 by 32 test image, so the operation dialogs have an image to work on.
    operationHost host(QStringLiteral("russian-dialogs"), QString::fromStdString(app_test_root()));
    host.openImage(make_test_state(48, 32));
    // The recent-recipe list is handed to the recipe creation dialog below.
    _recent_recipe recipes(&host, 10, QStringLiteral("Recipe/recentRecipeList"));

    struct shown_dialog {
        const char* name;
        std::function<CustomDialog*()> make;
    };
    // Each entry builds a new dialog. Those that capture `host` or `recipes` by reference are
    // called while both are still alive.
    const std::vector<shown_dialog> dialogs = {
        {"qor", [] { return new qorSetting(true, QString()); }},
        {"jpeg", [] { return new jpegSettingDlg(true, QString()); }},
        {"tiff", [] { return new tiffSettingDlg(true, QString()); }},
        {"exr", [] { return new exrSettingDlg(true, QString()); }},
        {"about", [] { return new aboutDlg(); }},
        {"presets_manager", [] { return new QPresetDialog(); }},
        {"start_up", [] { return new StartUpDlg(); }},
        {"batch_options", [] { return new batchProcessingOptions(); }},
        {"batch",
         [&] { return new batchProcessingDlg(&host, {QStringLiteral("/r/warm.recipe")}); }},
        {"merge", [] { return new MergeHDRDlg(nullptr); }},
        {"merge_options", [] { return new MergeSettingsDlg(1, nullptr); }},
        {"recipe_create", [&] { return new recipeCreateDlg(&host, &recipes); }},
        {"automatic_tone_mapping", [&] { return new automaticToneMappingDlg(&host); }},
        {"brightness_contrast", [&] { return new brightnessContrastDlg(&host); }},
        {"shadow_highlight", [&] { return new shadowHighlightDlg(&host); }},
        {"saturation", [&] { return new saturationDlg(&host); }},
        {"noise", [&] { return new noiseEliminationDlg(&host); }},
        {"resize", [&] { return new resizeDlg(&host); }},
        {"crop", [&] { return new cropDlg(&host); }},
        {"free_rotate", [&] { return new freeRotateDlg(&host); }},
        {"sharpness", [&] { return new sharpnessDlg(&host); }},
        {"veiling_glare", [&] { return new veilingGlareDlg(&host); }},
        {"tint", [&] { return new tintDlg(&host); }},
        {"white_balance", [&] { return new whitebalanceDlg(&host); }},
        {"color_tuning", [&] { return new colorTuningDlg(&host); }},
    };
    for (const shown_dialog& d : dialogs) {
        // Each dialog is owned here and deleted at the end of its iteration, before the next one
        // is shown.
        std::unique_ptr<CustomDialog> dialog(d.make());
        // Operation dialogs are shown through the host, and every other dialog is shown on its
        // own.
        if (auto* operation = qobject_cast<operationBaseDlg*>(dialog.get()))
            host.showOperationDialog(operation);
        else
            dialog->show();
        // A window that never appears stops the test at that dialog.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window())) << d.name;
        // Pending layout and resize events are processed before the widths are measured.
        QCoreApplication::processEvents();
        // The screenshot is saved before the check, so a cut text can still be seen in the image.
        save_screenshot(dialog->window(), QStringLiteral("russian_%1").arg(QLatin1String(d.name)));
        const QStringList cut = texts_cut_short(dialog->window());
        EXPECT_TRUE(cut.isEmpty()) << d.name << ":\n" << cut.join('\n').toStdString();
    }
}

}  // namespace
