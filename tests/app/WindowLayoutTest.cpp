/*
 * Tests the layout of every window that the tour shows while connected to a simulated reader. Each
 * test builds its own WindowTour and inspects the windows handed to its visit callback. The tests
 * check that each visible control has a size and lies inside its window, that status lights are
 * 13x13, that the listed fixed windows have their design client size and cannot be resized, that
 * the listed dialogs are centred on the screen, and that the editor lays out its page tabs in
 * rows. Each test also counts its visits, so a window that never appears fails the test instead of
 * passing it silently.
 */
#include "WindowTour.h"
#include "editor/EditForm.h"
#include "serial/SerStatusLight.h"

#include <QAbstractScrollArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Uses the object name, or the class name when the widget has none.
std::string Describe(const QWidget &widget)
{
    const QString name = widget.objectName().isEmpty() ? widget.metaObject()->className() : widget.objectName();
    return name.toStdString();
}

// Content of a scroll area's viewport may lie outside it: it is scrolled into view.
bool IsScrolledContent(const QWidget &widget, const QWidget &window)
{
    // Walks from the widget up to the window and reports true when any widget on the way is a
    // direct child of a scroll area's viewport; a widget on the way is never the window itself, so
    // it always has a parent.
    for (const QWidget *w = &widget; w && w != &window; w = w->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()->parentWidget()))
            if (area->viewport() == w->parentWidget()) return true;
    return false;
}

} // namespace

TEST(WindowLayout, EveryWindowShowsEachControlWithinItAndLightsAtTheirSize)
{
    testsupport::WindowTour tour;
    ASSERT_TRUE(tour.connected());
    std::set<std::string> seen;
    tour.visit([&](const std::string &name, QWidget &window) {
        seen.insert(name);
        for (const QWidget *child : window.findChildren<QWidget *>()) {
            // Other top-level windows, widgets hidden within the window, and scrolled content are
            // left out.
            if (child->isWindow() || !child->isVisibleTo(&window) || IsScrolledContent(*child, window)) continue;
            // The widget's own origin is mapped into window coordinates, so that its rect can be
            // compared with window.rect().
            const QRect at(child->mapTo(&window, QPoint(0, 0)), child->size());
            EXPECT_FALSE(at.isEmpty()) << name << ": " << Describe(*child) << " has no size";
            EXPECT_TRUE(window.rect().contains(at))
                << name << ": " << Describe(*child) << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
                << at.height() << " lies outside " << window.width() << "x" << window.height();
        }
        // Every status light in the window must be exactly 13x13.
        for (const TSerStatusLight *light : window.findChildren<TSerStatusLight *>())
            EXPECT_EQ(light->size(), QSize(13, 13)) << name;
    });
    // Counts distinct names, so a window visited twice is counted once.
    EXPECT_EQ(seen.size(), 22u);
}

TEST(WindowLayout, FixedWindowsHaveTheirDesignClientSize)
{
    // For an MDI child, the inner widget is compared, since the child's frame and title bar add to
    // its size.
    const std::map<std::string, QSize> design {{"device-control", {205, 328}},
                                               {"auto-connect", {145, 220}},
                                               {"decimal-value", {209, 99}},
                                               {"string-value", {298, 113}},
                                               {"overflow-calculator", {308, 207}},
                                               {"load-template", {484, 272}},
                                               {"download", {388, 267}},
                                               {"macro-editor", {367, 201}},
                                               // 220 wide by design: its first line needs more at this font
                                               {"port-selection", {231, 131}},
                                               {"device-picker", {157, 174}},
                                               {"download-progress", {218, 91}},
                                               {"database-record", {354, 149}},
                                               {"setup", {397, 309}},
                                               {"about", {394, 180}}};
    testsupport::WindowTour tour;
    ASSERT_TRUE(tour.connected());
    std::size_t checked = 0;
    tour.visit([&](const std::string &name, QWidget &window) {
        const auto it = design.find(name);
        if (it == design.end()) return;
        ++checked;
        const auto *child = qobject_cast<QMdiSubWindow *>(&window);
        EXPECT_EQ(child ? child->widget()->size() : window.size(), it->second) << name;
        // A minimum size equal to the maximum size means the window cannot be resized.
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << name << " can be resized";
        if (name == "download") {
            EXPECT_EQ(window.findChild<QWidget *>("MRUBtn")->size(), QSize(16, 32));
        }
    });
    // Every window in the map must have been visited.
    EXPECT_EQ(checked, design.size());
}

TEST(WindowLayout, DialogsPlacedOnTheScreenStandInItsMiddle)
{
    const std::set<std::string> centred {"auto-connect", "decimal-value", "database", "database-record", "compare",
                                         "load-template", "overflow-calculator", "download", "download-progress",
                                         "device-picker", "string-value", "setup", "about", "port-selection",
                                         "macro-editor"};
    testsupport::WindowTour tour;
    ASSERT_TRUE(tour.connected());
    std::size_t checked = 0;
    tour.visit([&](const std::string &name, QWidget &window) {
        if (!centred.count(name)) return;
        ++checked;
        // The frame's centre is compared with the centre of the screen's available area; a
        // Manhattan length of 1 allows for rounding, so an offset of (1,0) passes and an offset of
        // (1,1) fails.
        const QPoint offset = window.frameGeometry().center() - window.screen()->availableGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 1) << name << " is " << offset.x() << "," << offset.y() << " off the middle";
    });
    EXPECT_EQ(checked, centred.size());
}

TEST(WindowLayout, EditorShowsEveryPageTabInRowsWithTheCurrentRowNextToThePage)
{
    testsupport::WindowTour tour;
    ASSERT_TRUE(tour.connected());
    bool seen = false;
    tour.visit([&](const std::string &name, QWidget &) {
        if (name != "editor") return;
        seen = true;
        const TTabRows &tabs = *EditForm->TabSet;
        // The test stops here on a wrong tab count, because the index loop below relies on it.
        ASSERT_EQ(tabs.count(), 12);
        EXPECT_GT(tabs.rowCount(), 1);
        for (int i = 0; i < tabs.count(); ++i) {
            const QRect tab = tabs.tabRect(i);
            EXPECT_TRUE(tabs.rect().contains(tab)) << tabs.tabText(i).toStdString() << " is not fully shown";
            // Each tab is compared only with the earlier tabs, so each pair is checked once.
            for (int j = 0; j < i; ++j) EXPECT_FALSE(tab.intersects(tabs.tabRect(j))) << i << " overlaps " << j;
        }
        // The current tab's row is the last one, right above the page's grid.
        EXPECT_EQ(tabs.tabRect(tabs.currentIndex()).bottom() + 1, tabs.height());
        // In editor coordinates, the bottom of the tab rows must not lie below the top of the
        // grid.
        EXPECT_LE(tabs.mapTo(EditForm, QPoint(0, tabs.height())).y(), EditForm->Grid->mapTo(EditForm, QPoint()).y());
    });
    EXPECT_TRUE(seen);
}
