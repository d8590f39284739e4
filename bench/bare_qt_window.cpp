// SPDX-License-Identifier: GPL-3.0-or-later
// bare_qt_window is the toolkit's floor. It is a bare Qt Widgets window of Form1's size holding
// one label and nothing else. It starts as Qt starts any program (the system's fonts, no
// start-up defaults of its own).
#include <Facts.h>
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(facts::windowWidth, facts::windowHeight);
    window.setWindowTitle(QStringLiteral("bare"));
    QLabel label(QStringLiteral("S=(2*x+y)*(x-y)"), &window);
    label.move(8, 8);
    window.show();
    return QApplication::exec();
}
