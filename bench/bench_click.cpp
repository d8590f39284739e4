// How long a click on «Подсчитать» takes on the real window: the handler and the repaint it
// causes, against the 16.7 ms of one frame at 60 Hz. Run on any platform, e.g.
//   QT_QPA_PLATFORM=offscreen bench_click
#include "app/Project.h"
#include "app/Startup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class ClickBenchmark : public QObject {
    Q_OBJECT
private slots:
    void calculateAndRepaint_data();
    void calculateAndRepaint();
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

int main(int argc, char** argv) {
    app::PrepareStartup();
    QApplication application(argc, argv);
    ClickBenchmark benchmark;
    return QTest::qExec(&benchmark, argc, argv);
}

#include "bench_click.moc"
