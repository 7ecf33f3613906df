/*
 * Keeps one global progress dialog for a download. ShowProgress deletes any window already shown
 * and builds a fresh one, SetProgress and ReportProgress update it, and HideProgress deletes it
 * and clears ProgForm. The Abort button calls the shared abort hook and then disables itself, so
 * each window calls the hook at most once. While shown, the window stays on top only while it or
 * its owner has the focus, and it ignores every close request, so only HideProgress removes it.
 */
#include "ProgressWindow.h"

#include "platform/qt/DesignSize.h"
#include "platform/qt/ScreenPlacement.h"
#include "platform/Text.h"
#include "platform/qt/FileNameText.h"
#include "platform/qt/Guarded.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

TProgForm *ProgForm = nullptr;

TProgForm::TProgForm(QWidget *owner) : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // Checked again at each focus change, so the on-top flag follows whichever window is active.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { KeepAbove(OwnerInUse()); });
    setWindowTitle("Wait...");
    TitLabel = new QLabel;
    TitLabel->setAlignment(Qt::AlignCenter);
    TitLabel->setFixedWidth(ScaledToFont(201, *TitLabel));
    Bar = new QProgressBar;
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    AbortBtn = new QPushButton("Abort");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(TitLabel, 0, Qt::AlignHCenter);
    layout->addWidget(Bar);
    layout->addWidget(AbortBtn, 0, Qt::AlignHCenter);
    FixDialogSize(*this, {218, 91});
    connect(AbortBtn, &QPushButton::clicked, this, Guarded([this] { AbortBtnClick(); }));
}

void TProgForm::AbortBtnClick()
{
    // With no hook set, a click does nothing and the button stays enabled.
    if (!AbortHook)
        return;
    AbortHook();
    // Disabled once the hook has run, so a second click cannot call it again.
    AbortBtn->setEnabled(false);
    setWindowTitle("Abort received, please wait...");
}

bool TProgForm::OwnerInUse() const
{
    const QWindow *focus = QGuiApplication::focusWindow();
    // Focus on this dialog or on the owner's window counts; focus on any other window, or on none,
    // does not.
    return focus && (focus == windowHandle() || (parentWidget() && focus == parentWidget()->windowHandle()));
}

void TProgForm::KeepAbove(bool above)
{
    // windowHandle is null until a native window exists; showEvent calls this again once the
    // window is shown.
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, above);
}

void TProgForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    KeepAbove(OwnerInUse());
}

void TProgForm::closeEvent(QCloseEvent *event) { event->ignore(); }

void ShowProgress(QWidget *owner, const std::string &caption, int minimum, int maximum)
{
    // The old window is deleted first, so ProgForm never refers to two windows.
    HideProgress();
    ProgForm = new TProgForm(owner);
    // Depends on the hook as set at this moment; a hook set later does not enable the button.
    ProgForm->AbortBtn->setEnabled(AbortHook != nullptr);
    ProgForm->setWindowTitle(FromTextWithFileNames(Cut(caption, 80)));
    ProgForm->Bar->setRange(minimum, maximum);
    ProgForm->Bar->setValue(minimum);
    CenterOnScreen(*ProgForm);
    ProgForm->show();
    // Painted whole before the transfer starts: an outside driver may hold the thread until its first callback.
    // Only the window system's events: no input, and no timer that could start anything meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    ProgForm->repaint();
}

void SetProgress(int position)
{
    if (ProgForm)
        ProgForm->Bar->setValue(position);
}

void ReportProgress(int64_t done, int64_t all)
{
    if (!ProgForm)
        return;
    // When all is zero or less, the bar stays where it is but the label still updates. For
    // example, 3072 of 8192 gives 37.5, which rounds to 38.
    if (all > 0)
        SetProgress(int(std::lround(double(done) * 100.0 / double(all))));
    ProgForm->TitLabel->setText(QString::number(done) + '/' + QString::number(all));
    ProgForm->TitLabel->repaint();
}

void HideProgress()
{
    // Deleting nullptr does nothing, so this may be called when no window is shown.
    delete ProgForm;
    ProgForm = nullptr;
}
