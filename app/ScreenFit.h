#pragma once

class QMainWindow;

namespace Ui {
class MainWindow;
}

// Fits the designed window to what it runs on: the fonts, the screen's free area, the
// preview's share of any room gained, and unticked boxes that read as boxes.
class ScreenFit
{
public:
    ScreenFit() = delete;

    // Everything below, in order, on the window `form` was set up on.
    static void apply(QMainWindow &window, Ui::MainWindow &form);

    static void fitToFonts(QMainWindow &window, Ui::MainWindow &form);
    static void letPreviewGrow(QMainWindow &window, Ui::MainWindow &form);
    static void fitToScreen(QMainWindow &window);
    static void showUncheckedBoxes(QMainWindow &window);
};
