// test-display: xvfb
// The undo and redo drop-downs over a real undo store: pointing at a row,
// choosing it, sizes and placement inside the screen, the 256-entry limit,
// and the button's own click.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>

#include "app/ui/gui_test_support.h"
#include "core/undo_redo_manager.h"
#include "ui/widgets/undo_redo_dlg.h"
#include "ui/widgets/undo_redo_menu.h"

namespace {

// Waits (spinning the event loop) until `done` holds; false after 5 s. The
// QTRY_ macros of QtTest report to QtTest, not to GoogleTest.
template <class F>
bool wait_for(F done) {
    return QTest::qWaitFor(done, 5000);
}

// Operation types with a name (8 has none).
const int operation_types[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11};

// Stands in for the main window: it owns the document's undo store and runs
// the steps the buttons and lists ask for, feeding the drop-downs from the
// store as the main window does.
class FakeMainWindow : public QWidget {
    Q_OBJECT
public:
    FakeMainWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        for (QToolButton** button : {&undo_button, &redo_button}) {
            *button = new QToolButton(this);
            (*button)->setPopupMode(QToolButton::MenuButtonPopup);
            (*button)->setFixedSize(48, 32);
            layout->addWidget(*button);
        }
        undo_button->setText(QStringLiteral("Undo"));
        redo_button->setText(QStringLiteral("Redo"));
        menu = new undo_redo_menu(this);
        menu->set_undo_button(undo_button);
        menu->set_redo_button(redo_button);
        push_state();  // the opened image
    }

    // Applies one more operation of the given type.
    void apply(int type) {
        push_state();
        _operation_ui operation(_operation_lib("brightness"), type);
        operation.set_caption(QStringLiteral("step %1").arg(store.undo_count()));
        store.push_operation(operation);
        menu->add_undo_action(store.undo_operation_name());
    }

    QStringList calls;
    _undo_redo_manager store;
    undo_redo_menu* menu = nullptr;
    QToolButton* undo_button = nullptr;
    QToolButton* redo_button = nullptr;

public slots:
    void undo_to_position(int n) {
        calls << QStringLiteral("undo %1").arg(n);
        if (n < 1 || n >= store.undo_count()) return;
        store.undo(n);
        for (int i = 0; i < n; ++i) menu->undo_step();
        menu->refresh();
    }
    void undo_to_position() {
        calls << QStringLiteral("undo");
        undo_to_position(1);
        calls.removeLast();
    }
    void redo_to_position(int n) {
        calls << QStringLiteral("redo %1").arg(n);
        if (n < 1 || n > store.redo_count()) return;
        store.redo(n);
        for (int i = 0; i < n; ++i) menu->redo_step();
        menu->refresh();
    }
    void redo_to_position() {
        calls << QStringLiteral("redo");
        redo_to_position(1);
        calls.removeLast();
    }

private:
    void push_state() {
        auto image = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(4, 4, 0.05f));
        zel::_task_controller_dummy none;
        store.push_image(_historic_image::from_working_image(*image, none));
    }
};

class UndoRedoDropDown : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        QApplication::setStyle(QStringLiteral("Fusion"));
        window_.setWindowTitle(QStringLiteral("undo drop-down"));
        window_.move(200, 200);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void TearDown() override {
        for (undo_redoDlg* list : {window_.menu->undo_list(), window_.menu->redo_list()})
            if (list->isVisible()) list->hide();
    }

    // The arrow part of a button.
    static QRect arrow_rect(QToolButton* button) {
        QStyleOptionToolButton option;
        option.initFrom(button);
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
        option.rect = button->rect();
        return button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
    }

    // Presses the arrow part of a button, which opens its list.
    static void press_arrow(QToolButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, arrow_rect(button).center());
    }

    // Opens a list through its button's arrow and waits until it is shown
    // as the active popup.
    static ::testing::AssertionResult open(QToolButton* button, undo_redoDlg* list) {
        press_arrow(button);
        if (wait_for([list]() { return list->isVisible() && QApplication::activePopupWidget() == list; }))
            return ::testing::AssertionSuccess();
        QWidget* popup = QApplication::activePopupWidget();
        return ::testing::AssertionFailure() << "list visible " << list->isVisible() << ", active popup "
                                             << (popup ? popup->metaObject()->className() : "none");
    }

    // Waits until the shown list has the size (the window system may still
    // report an earlier geometry for a moment).
    static bool settles(undo_redoDlg* list, QSize size) {
        return wait_for([list, size]() { return list->size() == size; });
    }

    static QPoint row_centre(undo_redoDlg* list, int row) {
        return list->list()->visualItemRect(list->list()->item(row)).center();
    }

    static QList<int> selected_rows(undo_redoDlg* list) {
        QList<int> rows;
        for (int i = 0; i < list->list()->count(); ++i)
            if (list->list()->item(i)->isSelected()) rows << i;
        return rows;
    }

    FakeMainWindow window_;
};

TEST_F(UndoRedoDropDown, PointingAndChoosingUndoesThatManySteps) {
    for (int i = 0; i < 3; ++i) window_.apply(operation_types[i]);
    undo_redoDlg* list = window_.menu->undo_list();
    ASSERT_TRUE(open(window_.undo_button, list));
    // The trigger menu does not stay open under the list.
    EXPECT_FALSE(window_.menu->undo_menu()->isVisible());
    ASSERT_EQ(list->list()->count(), 3);
    // Newest first, as the store names them.
    EXPECT_EQ(list->list()->item(0)->text(), window_.store.undo_operation_name());
    EXPECT_EQ(list->status()->text(), QStringLiteral("Undo 0 actions"));

    QTest::mouseMove(list->list()->viewport(), row_centre(list, 1));
    EXPECT_TRUE(wait_for([list]() { return list->status()->text() == QStringLiteral("Undo 2 actions"); }))
        << list->status()->text().toStdString();
    EXPECT_EQ(selected_rows(list), (QList<int>{0, 1}));
    save_screenshot(list, QStringLiteral("undo_list_3_steps_row_2"));
    // The list beside its button, as the screen shows them.
    list->repaint();
    QApplication::processEvents();
    const QRect around = window_.frameGeometry().united(list->geometry()).adjusted(-10, -10, 10, 10);
    window_.screen()
        ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
        .save(QStringLiteral(GLINMERE_TEST_OUTPUT_DIR) + QStringLiteral("/undo_list_beside_button.png"));

    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, row_centre(list, 1));
    EXPECT_EQ(window_.calls, QStringList{QStringLiteral("undo 2")});
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(window_.store.undo_count(), 2);
    EXPECT_EQ(window_.store.redo_count(), 2);
    EXPECT_EQ(window_.menu->undo_actions().size(), 1);
    EXPECT_EQ(window_.menu->redo_actions().size(), 2);

    // The redo list holds the two steps, the next to redo first.
    undo_redoDlg* redo = window_.menu->redo_list();
    ASSERT_TRUE(open(window_.redo_button, redo));
    ASSERT_EQ(redo->list()->count(), 2);
    EXPECT_EQ(redo->list()->item(0)->text(), window_.store.redo_operation_name());
    EXPECT_EQ(redo->status()->text(), QStringLiteral("Redo 0 actions"));
    save_screenshot(redo, QStringLiteral("redo_list_2_steps"));
    QTest::mouseMove(redo->list()->viewport(), row_centre(redo, 0));
    EXPECT_TRUE(wait_for([redo]() { return redo->status()->text() == QStringLiteral("Redo 1 actions"); }))
        << redo->status()->text().toStdString();
    QTest::mouseClick(redo->list()->viewport(), Qt::LeftButton, {}, row_centre(redo, 0));
    EXPECT_EQ(window_.calls.last(), QStringLiteral("redo 1"));
    EXPECT_EQ(window_.store.undo_count(), 3);
}

TEST_F(UndoRedoDropDown, SizesFollowTheEntriesAndTheLongestCaption) {
    undo_redoDlg* list = window_.menu->undo_list();
    for (int i = 0; i < 3; ++i) window_.apply(operation_types[i]);
    ASSERT_TRUE(open(window_.undo_button, list));
    // (label height - 1) + 13 per row + 6.
    EXPECT_TRUE(settles(list, QSize(175, 19 + 13 * 3 + 6))) << list->width() << "x" << list->height();
    EXPECT_EQ(list->list()->visualItemRect(list->list()->item(1)).top() -
                  list->list()->visualItemRect(list->list()->item(0)).top(),
              13);
    // Every row is shown whole, without a scroll bar.
    EXPECT_GE(list->list()->viewport()->height(), 3 * 13);
    EXPECT_EQ(list->list()->verticalScrollBar()->maximum(), 0);
    list->hide();

    for (int i = 3; i < 20; ++i) window_.apply(operation_types[i % 10]);
    ASSERT_TRUE(open(window_.undo_button, list));
    EXPECT_TRUE(settles(list, QSize(175, 167))) << list->width() << "x" << list->height();
    EXPECT_EQ(list->list()->count(), 20);
    EXPECT_GT(list->list()->verticalScrollBar()->maximum(), 0);  // the list scrolls
    save_screenshot(list, QStringLiteral("undo_list_20_steps"));
    list->hide();

    // A long caption widens the list, up to 700 pixels.
    window_.menu->add_undo_action(QString(40, QLatin1Char('W')));
    ASSERT_TRUE(open(window_.undo_button, list));
    EXPECT_TRUE(wait_for([list]() { return list->width() > 175; })) << list->width();
    EXPECT_LE(list->width(), 700);
    save_screenshot(list, QStringLiteral("undo_list_long_caption"));
    list->hide();
    window_.menu->add_undo_action(QString(400, QLatin1Char('W')));
    ASSERT_TRUE(open(window_.undo_button, list));
    EXPECT_TRUE(settles(list, QSize(700, 167))) << list->width() << "x" << list->height();
}

TEST_F(UndoRedoDropDown, ListsTheNewest256Captions) {
    for (int i = 0; i < 300; ++i) window_.menu->add_undo_action(QStringLiteral("caption %1").arg(i));
    undo_redoDlg* list = window_.menu->undo_list();
    ASSERT_EQ(list->list()->count(), 256);
    EXPECT_EQ(list->list()->item(0)->text(), QStringLiteral("caption 299"));
    EXPECT_EQ(list->list()->item(255)->text(), QStringLiteral("caption 44"));
}

TEST_F(UndoRedoDropDown, ANewOperationAfterTwoUndosEmptiesRedo) {
    for (int i = 0; i < 4; ++i) window_.apply(operation_types[i]);
    window_.undo_to_position(2);
    ASSERT_EQ(window_.menu->redo_actions().size(), 2);
    ASSERT_EQ(window_.menu->redo_list()->list()->count(), 2);
    window_.apply(operation_types[5]);
    EXPECT_FALSE(window_.store.can_redo());
    EXPECT_TRUE(window_.menu->redo_actions().isEmpty());
    EXPECT_EQ(window_.menu->redo_list()->list()->count(), 0);
    EXPECT_EQ(window_.menu->undo_list()->list()->count(), 3);
    EXPECT_EQ(window_.menu->undo_list()->list()->count(), window_.store.undo_operation_count());
}

TEST_F(UndoRedoDropDown, ClickOnTheButtonUndoesOneStepWithoutTheList) {
    for (int i = 0; i < 2; ++i) window_.apply(operation_types[i]);
    QTest::mouseClick(window_.undo_button, Qt::LeftButton, {}, QPoint(8, 16));
    EXPECT_EQ(window_.calls, QStringList{QStringLiteral("undo")});
    EXPECT_FALSE(window_.menu->undo_list()->isVisible());
    EXPECT_FALSE(window_.menu->undo_menu()->isVisible());
    EXPECT_EQ(window_.store.undo_count(), 2);
    QTest::mouseClick(window_.redo_button, Qt::LeftButton, {}, QPoint(8, 16));
    EXPECT_EQ(window_.calls.last(), QStringLiteral("redo"));
    EXPECT_EQ(window_.store.undo_count(), 3);
}

TEST_F(UndoRedoDropDown, AClickOutsideClosesTheList) {
    for (int i = 0; i < 3; ++i) window_.apply(operation_types[i]);
    undo_redoDlg* list = window_.menu->undo_list();
    ASSERT_TRUE(open(window_.undo_button, list));
    // Through the window system, which hands a press outside to the popup.
    QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, QPoint(window_.width() - 5, window_.height() - 5));
    EXPECT_TRUE(wait_for([list]() { return !list->isVisible(); }));
    EXPECT_TRUE(window_.calls.isEmpty());
    // Pressing the arrow again opens it again.
    ASSERT_TRUE(open(window_.undo_button, list));

    // A press on its own button, as a second press on the arrow, closes it
    // and does not open it again.
    const QPoint arrow = window_.undo_button->mapTo(&window_, arrow_rect(window_.undo_button).center());
    QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, arrow);
    EXPECT_TRUE(wait_for([list]() { return !list->isVisible(); }));
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(window_.menu->undo_menu()->isVisible());
    EXPECT_TRUE(window_.calls.isEmpty());
}

TEST_F(UndoRedoDropDown, StaysInsideTheScreenAtItsEdges) {
    for (int i = 0; i < 10; ++i) window_.apply(operation_types[i]);
    const QRect area = window_.screen()->availableGeometry();
    undo_redoDlg* list = window_.menu->undo_list();

    // In the open the list sits beside the button, level with its top.
    ASSERT_TRUE(open(window_.undo_button, list));
    const QPoint button = window_.undo_button->mapToGlobal(QPoint(0, 0));
    const QPoint beside = button + QPoint(window_.undo_button->width(), 0);
    EXPECT_TRUE(wait_for([list, beside]() { return list->geometry().topLeft() == beside; }));
    list->hide();

    // In the bottom right corner it is pulled back inside.
    window_.move(area.right() - window_.width() + 1, area.bottom() - window_.height() + 1);
    ASSERT_TRUE(wait_for([this, area]() { return window_.geometry().bottomRight() == area.bottomRight(); }));
    ASSERT_TRUE(open(window_.undo_button, list));
    const QRect expected(area.right() - list->width() + 1,
                         area.bottom() - window_.undo_button->height() - list->height() + 1, list->width(),
                         list->height());
    EXPECT_TRUE(wait_for([list, expected]() { return list->geometry() == expected; }));
    const QRect placed = list->geometry();
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                       << placed.height();
    EXPECT_EQ(placed.right(), area.right());
    EXPECT_EQ(placed.bottom(), area.bottom() - window_.undo_button->height());
    save_screenshot(list, QStringLiteral("undo_list_at_screen_corner"));
}

}  // namespace

#include "test_undo_redo_dropdown.moc"
