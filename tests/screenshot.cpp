// SPDX-License-Identifier: GPL-3.0-or-later
// formulon_screenshot renders Form1 as the program starts it into a PNG, optionally after a
// calculation. It is run as
//   formulon_screenshot OUT.png [X Y]
#include "app/Project.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUT.png [X Y]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    runtime::RunningProgram program(
        app::FormulonDescriptor(), app::CreateForm1(),
        [](QWidget&, const runtime::RuntimeError&) {}, [](int) {});
    QWidget& window = program.Window();
    if (argc == 4) {
        window.findChild<QLineEdit*>("TextX")->setText(QString::fromLocal8Bit(argv[2]));
        window.findChild<QLineEdit*>("TextY")->setText(QString::fromLocal8Bit(argv[3]));
        window.findChild<QPushButton*>("Command1")->click();
    }
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
