#pragma once

#include <QRect>
#include <QWidget>

namespace qmm {

// What both fixed-size windows share: twips, their window flags and the read-only look.

// 1440 twips to the inch at 96 logical dots per inch: 15 twips make one logical pixel.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

inline QRect Twips(int left, int top, int width, int height) {
    return {Px(left), Px(top), Px(width), Px(height)};
}

// A fixed single border with title, system menu, minimise and close, and no maximise box.
inline constexpr Qt::WindowFlags kFixedWindowFlags =
    Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
    Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// Read-only boxes keep selection and copying, and show the platform's grey face colour.
inline void ReadOnlyLook(QWidget* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    box->setPalette(palette);
}

}  // namespace qmm
