// SPDX-License-Identifier: GPL-3.0-or-later
// tst_start runs the program's real start on the offscreen platform, in a process of its own,
// and runs it out of memory where a memory limit cannot be set to: while the window is made,
// and in the event loop after. Each ends with its own line and status 2. The command-line test
// (tests/cli/cli.py) runs the program under memory limits, where the start mostly fails first
// on the platform or on a thread.
#include "app/Project.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <new>
#include <string_view>

namespace {

// What the second process runs: the start as main() makes it, with memory running out at
// `where`.
int RunOutOfMemory(std::string_view where) {
    runtime::Launcher application(app::FormulonDescriptor());
    if (where == "window") {
        throw std::bad_alloc(); // as the window's maker would
    }
    QTimer::singleShot(0, [] { throw std::bad_alloc(); });
    return application.Run(app::CreateForm1());
}

} // namespace

class StartTest : public QObject {
    Q_OBJECT
private slots:
    void outOfMemory_data();
    void outOfMemory();
};

void StartTest::outOfMemory_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("while the window is made")
        << QStringLiteral("window")
        << QByteArray("formulon: не удалось создать окно программы: не хватает памяти.\n");
    // Qt's own warning about the exception is held back and dropped with the rest.
    QTest::newRow("after the window is made")
        << QStringLiteral("running")
        << QByteArray("formulon: сбой библиотеки Qt: не хватает памяти.\n");
}

void StartTest::outOfMemory() {
    QFETCH(QString, where);
    QFETCH(QByteArray, line);
    QProcess start;
    start.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run-out"), where});
    // Under qemu-user 7.2 Qt cannot start a process at all ("fork failure: Invalid argument":
    // its clone flags are not emulated), as in an emulated arm64 build of a release.
    if (!start.waitForStarted(10000) && start.error() == QProcess::FailedToStart) {
        QSKIP(qPrintable(QStringLiteral("no process can be started here: ") + start.errorString()));
    }
    QVERIFY(start.waitForFinished(10000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.readAllStandardError(), line);
    QCOMPARE(start.exitCode(), 2);
    QCOMPARE(start.readAllStandardOutput(), QByteArray());
}

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string_view(argv[1]) == "--run-out") {
        return RunOutOfMemory(argv[2]);
    }
    QCoreApplication application(argc, argv);
    StartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_start.moc"
