/*
 * Tests the drop-down speed button and its pop-up menu: the painted drop mark, where the menu
 * opens, clicks with and without a menu, exclusive groups, glyph strips, auto-repeat and keyboard
 * drops. MenuWindow places a button with a right-aligned menu in a window at a known screen place,
 * and its OnPopup counts each drop. WhileOpen polls on a timer so that it can be armed before the
 * click or key that opens the menu, and act while the menu is on screen. Every test builds its own
 * widgets, and ScriptedUi catches the warnings that a failing click raises.
 */
#include "Pump.h"
#include "ScriptedUi.h"
#include "download/DropButtons.h"

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A window at a known place holding a button like the download window's recent-files button.
struct MenuWindow {
    MenuWindow()
    {
        window.setGeometry(450, 200, 200, 120);   // room for the menu to the left of the button
        button = new TDropSpeedButton(&window);
        button->setGeometry(60, 20, 16, 32);
        menu = new TPopupMenu(&window);
        menu->Alignment = TPopupAlignment::paRight;
        // The menu is cleared and refilled on each drop, so it always holds two entries, and
        // `popups` counts how many times it dropped.
        menu->OnPopup = [this] {
            ++popups;
            menu->clear();
            menu->addAction("/programs/first.bin");
            menu->addAction("/programs/a much longer second entry.bin");
        };
        button->SetDropDownMenu(menu);
        window.show();
        // Kept so that the keyboard test can stop early when the window never appeared.
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    QPoint buttonCentre() const { return button->geometry().center(); }

    QWidget window;
    TDropSpeedButton *button;
    TPopupMenu *menu;
    int popups = 0;
    bool exposed = false;
};

// Acts while the menu is open, then closes it if it is still open.
void WhileOpen(TPopupMenu *menu, std::function<void()> act)
{
    // The timer is made on the heap and arms itself before the menu exists; it does nothing until
    // the menu is visible, then acts once and deletes itself later.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (!menu->isVisible())
            return;
        // Stopped before `act` so that events pumped inside `act`, such as a test click, cannot
        // run this callback a second time.
        timer->stop();
        act();
        if (menu->isVisible())
            menu->close();
        timer->deleteLater();
    });
    timer->start(5);
}

} // namespace

TEST(DropSpeedButton, TheMarkIsCentredAndEmbossedWhenDisabled)
{
    MenuWindow w;
    const QPalette &pal = w.button->palette();
    const QRgb text = pal.color(QPalette::ButtonText).rgb(), light = pal.color(QPalette::Light).rgb(),
               dark = pal.color(QPalette::Dark).rgb();
    // 16 x 32 with neither glyph nor caption: rows of 7, 5, 3 and 1 pixels from (4, 14).
    QImage up = w.button->grab().toImage();
    // The mark's rows narrow by two pixels: row 0 spans x 4 to 10 at y 14 (7 pixels), and row 3
    // spans only x 7 at y 17. The two EXPECT_NE checks test the pixel just outside each end.
    for (int row = 0; row < 4; ++row) {
        for (int x = 4 + row; x <= 10 - row; ++x)
            EXPECT_EQ(up.pixel(x, 14 + row), text) << x << "," << 14 + row;
        EXPECT_NE(up.pixel(3 + row, 14 + row), text);
        EXPECT_NE(up.pixel(11 - row, 14 + row), text);
    }
    w.button->setEnabled(false);
    QImage disabled = w.button->grab().toImage();
    // When disabled, the shape is drawn in Dark and a Light copy is offset by (1, 1). The row end
    // (10, 14) shows light at (11, 15), and the tip (7, 17) shows light at (8, 18).
    EXPECT_EQ(disabled.pixel(4, 14), dark);
    EXPECT_EQ(disabled.pixel(7, 17), dark);
    EXPECT_EQ(disabled.pixel(11, 15), light);   // the highlight one pixel right and down
    EXPECT_EQ(disabled.pixel(8, 18), light);
    EXPECT_EQ(w.button->State(), TButtonState::bsDisabled);
}

TEST(DropSpeedButton, TheMenuPointFollowsPositionAndAlignment)
{
    TDropSpeedButton button;
    button.resize(16, 32);
    TPopupMenu menu;
    button.SetDropDownMenu(&menu);
    // For a 16 x 32 button, dmpBottom puts y at the height, 32. Left alignment puts x at -1, right
    // alignment at 16 + 1 = 17, and centre at 8.
    const std::tuple<TDropDownMenuPosition, TPopupAlignment, QPoint> cases[] = {
        {TDropDownMenuPosition::dmpBottom, TPopupAlignment::paLeft, {-1, 32}},
        {TDropDownMenuPosition::dmpBottom, TPopupAlignment::paRight, {17, 32}},
        {TDropDownMenuPosition::dmpBottom, TPopupAlignment::paCenter, {8, 32}},
        {TDropDownMenuPosition::dmpRight, TPopupAlignment::paLeft, {16, -1}},
        {TDropDownMenuPosition::dmpRight, TPopupAlignment::paRight, {-1, -1}},
        {TDropDownMenuPosition::dmpRight, TPopupAlignment::paCenter, {8, 32}},
    };
    for (const auto &[position, alignment, point] : cases) {
        button.SetMenuPosition(position);
        menu.Alignment = alignment;
        EXPECT_EQ(button.MenuPoint(), point) << int(position) << " " << int(alignment);
    }
}

TEST(DropSpeedButton, ARightAlignedMenuDropsBelowWithItsRightEdgeOnePixelRight)
{
    MenuWindow w;
    QRect dropped;
    int itemsShown = 0;
    bool pressedMeanwhile = false;
    WhileOpen(w.menu, [&] {
        dropped = w.menu->geometry();
        itemsShown = int(w.menu->actions().size());
        pressedMeanwhile = w.button->isDown();
    });
    // This one click both drops the menu and, through WhileOpen, records its geometry, its items
    // and the pressed state while it is open.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.buttonCentre());

    const QPoint buttonAt = w.button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(itemsShown, 2);   // the pop-up event ran before the menu was placed
    EXPECT_EQ(dropped.top(), buttonAt.y() + 32);
    // The menu's right edge lands on the button's global x plus 17, the paRight point from the
    // table above.
    EXPECT_EQ(dropped.left() + dropped.width(), buttonAt.x() + 16 + 1);
    EXPECT_TRUE(pressedMeanwhile);
    EXPECT_FALSE(w.button->isDown());
}

TEST(DropSpeedButton, ClickingTheButtonWhileItsMenuIsOpenOnlyClosesTheMenu)
{
    MenuWindow w;
    int clicks = 0;
    w.button->OnClick = [&] { ++clicks; };
    // Armed before the opening click on the next line, so this second click reaches the button
    // while the menu is still shown.
    WhileOpen(w.menu, [&] { QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.buttonCentre()); });
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.buttonCentre());
    // Lets the menu's close and the button's release finish before the counts are checked.
    PumpFor(100ms);
    EXPECT_EQ(w.popups, 1);
    EXPECT_FALSE(w.menu->isVisible());
    EXPECT_EQ(clicks, 0);   // a button with a menu is released without a click
}

TEST(DropSpeedButton, WithoutAMenuAClickEndsTheDialogWithTheModalResult)
{
    QDialog dialog;
    auto *button = new TDropSpeedButton(&dialog);
    button->SetCaption("&Go");
    button->SetModalResult(QDialog::Accepted);
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    // Queued so that the click runs inside exec's event loop, where ending the dialog can take
    // effect.
    QTimer::singleShot(0, [&] { button->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(clicks, 1);
    // The '&' in the caption marks G, which gives the button an Alt+G shortcut.
    EXPECT_EQ(button->shortcut(), QKeySequence("Alt+G"));
}

TEST(DropSpeedButton, OneButtonOfAGroupIsDown)
{
    QWidget parent;
    TDropSpeedButton *buttons[3];
    for (auto *&b : buttons) {
        b = new TDropSpeedButton(&parent);
        b->SetGroupIndex(1);
    }
    auto downs = [&] {
        std::string d;
        for (auto *b : buttons)
            d += b->Down() ? '1' : '0';
        return d;
    };
    buttons[0]->SetDown(true);
    EXPECT_EQ(downs(), "100");
    buttons[1]->click();
    EXPECT_EQ(downs(), "010");
    EXPECT_EQ(buttons[1]->State(), TButtonState::bsExclusive);
    // Neither clicking the down button again nor SetDown(false) raises the last down button of the
    // group.
    buttons[1]->click();
    buttons[1]->SetDown(false);
    EXPECT_EQ(downs(), "010");   // without AllowAllUp one stays down
    for (auto *b : buttons)
        b->SetAllowAllUp(true);
    buttons[1]->click();
    EXPECT_EQ(downs(), "000");
    // This button was never given a group index, so SetDown(true) does not keep it down.
    auto *ungrouped = new TDropSpeedButton(&parent);
    ungrouped->SetDown(true);
    EXPECT_FALSE(ungrouped->Down());
}

TEST(DropSpeedButton, GlyphImagesForEachState)
{
    // Teal is the strip's transparent colour: its pixels come out with alpha 0, as (0, 12) shows.
    const QColor transparent(0, 128, 128), red(255, 0, 0), white(255, 255, 255);
    // A strip of 26 x 13 holds two 13-pixel squares, so NumGlyphs becomes 2. The second square is
    // the disabled image.
    QImage strip(26, 13, QImage::Format_RGB32);
    strip.fill(transparent);
    strip.setPixelColor(3, 3, red);
    strip.setPixelColor(4, 4, white);
    strip.setPixelColor(13 + 5, 5, Qt::blue);   // the second slice: the disabled image
    TDropSpeedButton button;
    button.SetGlyph(strip);
    EXPECT_EQ(button.NumGlyphs(), 2);
    EXPECT_EQ(button.GlyphImage(TButtonState::bsUp).pixelColor(3, 3), red);
    EXPECT_EQ(button.GlyphImage(TButtonState::bsUp).pixelColor(0, 12).alpha(), 0);
    EXPECT_EQ(button.GlyphImage(TButtonState::bsDisabled).pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(button.GlyphImage(TButtonState::bsDown), button.GlyphImage(TButtonState::bsUp));
    // The inactive image is grey: pure red becomes 76, which is 255 × 0.299.
    EXPECT_EQ(button.GlyphImage(TButtonState::bsInactive).pixelColor(3, 3), QColor(76, 76, 76));

    button.SetNumGlyphs(1);   // the disabled image is embossed from the up image
    const QImage disabled = button.GlyphImage(TButtonState::bsDisabled);
    EXPECT_EQ(disabled.pixel(3, 3), button.palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(disabled.pixel(4, 4), button.palette().color(QPalette::Light).rgb());   // white is not shape
    EXPECT_EQ(disabled.pixelColor(0, 0).alpha(), 0);

    QImage six(78, 13, QImage::Format_RGB32);
    six.fill(transparent);
    button.SetGlyph(six);
    // A strip of six squares is not taken as six images; the count stays 1.
    EXPECT_EQ(button.NumGlyphs(), 1);
}

TEST(DropSpeedButton, HoldingTheButtonRepeatsTheClickUntilAClickFails)
{
    testsupport::ScriptedUi ui;
    QWidget window;
    window.resize(100, 100);
    auto *button = new TDropSpeedButton(&window);
    button->setGeometry(10, 10, 25, 25);
    button->SetAllowTimer(true);
    // After a 30 ms hold the click repeats every 10 ms.
    button->SetInitPause(30);
    button->SetRepeatInterval(10);
    int clicks = 0;
    bool fail = false;
    button->OnClick = [&] {
        ++clicks;
        if (fail)
            throw std::runtime_error("click failed");
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(PumpUntil([&] { return clicks >= 3; }, 5s)) << "the held button does not repeat its click";
    fail = true;
    const int before = clicks;
    // Once `fail` is set, exactly one more click runs and throws. In the following 150 ms no click
    // follows, and the exception text reaches the user as a warning.
    EXPECT_TRUE(PumpUntil([&] { return clicks > before; }, 5s));
    PumpFor(150ms);   // fifteen repeat intervals
    EXPECT_EQ(clicks, before + 1);
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"click failed"});
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
}

// From the keyboard: the button is a tab stop, and Space, F4 or Alt+Down drops its menu; Down alone does not.
TEST(DropSpeedButton, KeysDropTheMenuOfTheFocusedButton)
{
    MenuWindow w;
    ASSERT_TRUE(w.exposed);
    EXPECT_TRUE(w.button->focusPolicy() & Qt::TabFocus);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int popups;   // afterwards
    };
    for (const Case &c : {Case {Qt::Key_Space, {}, 1}, Case {Qt::Key_F4, {}, 2}, Case {Qt::Key_Down, Qt::AltModifier, 3},
                          Case {Qt::Key_Down, {}, 3}}) {
        // WhileOpen is armed only for keys that should drop the menu. Its timer stays alive until
        // the menu opens, so arming it for plain Down would leave it running into the next case.
        const bool drops = c.popups > w.popups;
        if (drops) WhileOpen(w.menu, [] {});   // its timer lives until the menu opens
        w.button->setFocus();
        QTest::keyClick(w.button, c.key, c.modifiers);
        EXPECT_EQ(w.popups, c.popups) << c.key;
        // A drop from the keyboard must not leave the button drawn as pressed.
        EXPECT_FALSE(w.button->isDown());
    }
}
