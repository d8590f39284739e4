// SPDX-License-Identifier: GPL-3.0-or-later
#include "FatalReport.h"

#include <QMessageBox>
#include <QWidget>

namespace runtime {

// Builds a critical message box from the window's title and the error's UTF-8 text, and blocks in
// exec() until the user closes it.
void ShowFatalReport(QWidget& owner, const RuntimeError& error) {
    QMessageBox box(QMessageBox::Critical, owner.windowTitle(),
                    QStringLiteral("Ошибка выполнения: %1.").arg(QString::fromUtf8(error.what())),
                    QMessageBox::Ok, &owner);
    box.setInformativeText(QStringLiteral("Программа будет закрыта."));
    box.exec();
}

} // namespace runtime
