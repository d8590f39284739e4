// SPDX-License-Identifier: GPL-3.0-or-later
#include "FatalReport.h"

#include <QMessageBox>
#include <QWidget>

namespace runtime {

void ShowFatalReport(QWidget& owner, const RuntimeError& error) {
    const QString text =
        QStringLiteral("Ошибка выполнения: %1.").arg(QString::fromUtf8(error.what()));
    const QString consequence = QStringLiteral("Программа будет закрыта.");
    QMessageBox box(QMessageBox::Critical, owner.windowTitle(), text, QMessageBox::Ok, &owner);
    box.setInformativeText(consequence);
    // Orca 48 and later speak an alert's description, and Orca 51 never its labels, which Qt
    // makes focusable so that their text can be selected. Older Orcas speak the labels.
    box.setAccessibleDescription(text + QLatin1Char(' ') + consequence);
    box.exec();
}

} // namespace runtime
