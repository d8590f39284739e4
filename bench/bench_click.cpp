// SPDX-License-Identifier: GPL-3.0-or-later
// How long a click on «Подсчитать» takes on the real window: the handler and the repaint it
// causes, against the 16.7 ms of one frame at 60 Hz. Run on any platform, e.g.
//   QT_QPA_PLATFORM=offscreen bench_click
#include "app/Project.h"
#include "platform/Session.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class ClickBenchmark : public QObject {
    Q_OBJECT
private slots:
    void calculateAndRepaint_data();
    void calculateAndRepaint();
    void pasteAndRepaint_data();
    void pasteAndRepaint();
};

void ClickBenchmark::calculateAndRepaint_data() {
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::newRow("3 and 1") << "3"
                             << "1";
    QTest::newRow("12abc and -4") << "12abc"
                                  << " -4";
    QTest::newRow("long text") << QString(32766, '0') + "7"
                               << "-7";
    QTest::newRow("40000 characters") << QString(39999, '0') + "7"
                                      << "-7";
    QTest::newRow("1000000 characters") << QString(999999, '0') + "7"
                                        << "-7";
}

void ClickBenchmark::calculateAndRepaint() {
    QFETCH(QString, x);
    QFETCH(QString, y);
    runtime::Program program(
        app::Formulon(), [](QWidget&, const runtime::RuntimeError&) {}, [](int) {});
    QWidget& window = program.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QLineEdit*>("TextX")->setText(x);
    window.findChild<QLineEdit*>("TextY")->setText(y);
    auto* calculate = window.findChild<QPushButton*>("Command1");
    QBENCHMARK {
        QTest::mouseClick(calculate, Qt::LeftButton);
        window.repaint(); // paints everything the click changed, now
    }
}

void ClickBenchmark::pasteAndRepaint_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("40000 characters") << 40000;
    QTest::newRow("1000000 characters") << 1000000;
}

// A long text pasted into TextX, and the field repainted with it.
void ClickBenchmark::pasteAndRepaint() {
    QFETCH(int, length);
    runtime::Program program(
        app::Formulon(), [](QWidget&, const runtime::RuntimeError&) {}, [](int) {});
    QWidget& window = program.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* field = window.findChild<QLineEdit*>("TextX");
    QApplication::clipboard()->setText(QString(length - 1, '0') + "7");
    QBENCHMARK {
        field->clear();
        field->paste();
        window.repaint();
    }
    QCOMPARE(field->text().size(), length);
}

int main(int argc, char** argv) {
    platform::PrepareSession();
    QApplication application(argc, argv);
    ClickBenchmark benchmark;
    return QTest::qExec(&benchmark, argc, argv);
}

#include "bench_click.moc"
