#pragma once
// The window that a message box or dialog opened now belongs to, and how it stays above that window.

class QWidget;

// The window that asks: the modal dialog that runs, else the active window; nothing when neither is there. A
// modal dialog blocks every other window, so what asks while it runs is the dialog or a window of its own, which
// may close before the box does; right after a dialog closes, no window may be active.
QWidget *DialogOwner();

// Gives the window the stay-on-top hint when a shown window of the program stays on top (its owner, or another such
// as a download's progress window): a window manager keeps those above every window without the hint, the
// program's own dialogs too. Call it before the window is shown.
void StayAboveOwner(QWidget &window);
