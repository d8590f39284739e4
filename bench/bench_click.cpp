// SPDX-License-Identifier: GPL-3.0-or-later
// bench_click measures how long a click on «Подсчитать» takes on the real window. That is the
// handler and the repaint it causes, against the 16.7 ms of one frame at 60 Hz. bench_click
// also measures what a very long text in a field costs. It times pasting it, a click and one
// key typed. It notes the CPU the window uses while it sits idle with the focus in that field,
// and the memory it holds. Run it on any platform, e.g.
//   QT_QPA_PLATFORM=offscreen bench_click
// The resident memory is the whole process's, what the rows before left included. Run a row
// alone for its own, e.g. bench_click 'idleWithTheFocusInTheField:10000000 characters'.
#include "app/Project.h"
#include "platform/Session.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <ctime>

namespace {

// LongNumber() makes a number as long as the length, zeros and a last 7, which the reader
// takes whole.
QString LongNumber(int length) {
    return QString(length - 1, '0') + "7";
}

// CpuMilliseconds() returns the process's CPU time so far, all threads, in milliseconds.
double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// ResidentMegabytes() returns the resident memory, in megabytes, from /proc/self/status.
double ResidentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

// Shown is the real window, shown, with its bindings and no fatal report.
class Shown {
public:
    Shown()
        : program_(
              app::FormulonDescriptor(), app::CreateForm1(),
              [](QWidget&, const runtime::RuntimeError&) {}, [](int) {}) {}

    QWidget& Window() { return program_.Window(); }
    QLineEdit* Field(const char* name) { return Window().findChild<QLineEdit*>(name); }

private:
    runtime::RunningProgram program_;
};

// Report() prints a figure as QTest reports a benchmark, so that the same lines pick out every
// figure.
void Report(double value, const char* unit) {
    std::printf("RESULT : ClickBenchmark::%s():\"%s\":\n     %.1f %s\n",
                QTest::currentTestFunction(), QTest::currentDataTag(), value, unit);
    std::fflush(stdout);
}

} // namespace

class ClickBenchmark : public QObject {
    Q_OBJECT
private slots:
    void calculateAndRepaint_data();
    void calculateAndRepaint();
    void pasteAndRepaint_data();
    void pasteAndRepaint();
    void typeOneKey_data();
    void typeOneKey();
    void idleWithTheFocusInTheField_data();
    void idleWithTheFocusInTheField();
};

void ClickBenchmark::calculateAndRepaint_data() {
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::newRow("3 and 1") << "3"
                             << "1";
    QTest::newRow("12abc and -4") << "12abc"
                                  << " -4";
    QTest::newRow("long text") << LongNumber(32767) << "-7";
    QTest::newRow("40000 characters") << LongNumber(40000) << "-7";
    QTest::newRow("1000000 characters") << LongNumber(1000000) << "-7";
    QTest::newRow("10000000 characters") << LongNumber(10000000) << "-7";
}

void ClickBenchmark::calculateAndRepaint() {
    QFETCH(QString, x);
    QFETCH(QString, y);
    Shown shown;
    QWidget& window = shown.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shown.Field("TextX")->setText(x);
    shown.Field("TextY")->setText(y);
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
    QTest::newRow("10000000 characters") << 10000000;
}

// pasteAndRepaint() times a long text pasted into TextX, and the field repainted with it.
void ClickBenchmark::pasteAndRepaint() {
    QFETCH(int, length);
    Shown shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    QLineEdit* field = shown.Field("TextX");
    QApplication::clipboard()->setText(LongNumber(length));
    QBENCHMARK {
        field->clear();
        field->paste();
        shown.Window().repaint();
    }
    QCOMPARE(field->text().size(), length);
}

void ClickBenchmark::typeOneKey_data() {
    pasteAndRepaint_data();
}

// typeOneKey() times one digit typed at the end of a long text in TextX, and the field
// repainted.
void ClickBenchmark::typeOneKey() {
    QFETCH(int, length);
    Shown shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    QLineEdit* field = shown.Field("TextX");
    field->setText(LongNumber(length));
    field->end(false);
    QBENCHMARK {
        QTest::keyClick(field, Qt::Key_0);
        shown.Window().repaint();
    }
    QVERIFY(field->text().size() > length);
}

void ClickBenchmark::idleWithTheFocusInTheField_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << 0;
    QTest::newRow("40000 characters") << 40000;
    QTest::newRow("1000000 characters") << 1000000;
    QTest::newRow("10000000 characters") << 10000000;
}

// idleWithTheFocusInTheField() leaves the window alone for a few seconds with a long text
// pasted into TextX and the focus there. It reports the CPU the window takes a second, and its
// resident memory.
void ClickBenchmark::idleWithTheFocusInTheField() {
    QFETCH(int, length);
    Shown shown;
    shown.Window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shown.Window()));
    QLineEdit* field = shown.Field("TextX");
    QVERIFY(field->hasFocus());
    if (length > 0) {
        QApplication::clipboard()->setText(LongNumber(length));
        field->paste();
    }
    QTest::qWait(1000); // the paste's own repaints done
    constexpr int seconds = 5;
    const double before = CpuMilliseconds();
    QTest::qWait(seconds * 1000);
    Report((CpuMilliseconds() - before) / seconds, "ms of CPU a second");
    Report(ResidentMegabytes(), "MB resident");
    QCOMPARE(field->text().size(), length);
}

int main(int argc, char** argv) {
    platform::PrepareSession();
    QApplication application(argc, argv);
    ClickBenchmark benchmark;
    return QTest::qExec(&benchmark, argc, argv);
}

#include "bench_click.moc"
