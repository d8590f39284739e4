// SPDX-License-Identifier: GPL-3.0-or-later
// tst_start_line tests platform::StartLine(), the line a failed start ends with, from what was
// asked and what was missing. The command-line test (tests/cli/cli.py) meets the same lines
// from outside. The table in line_data() reaches the facts that test cannot arrange.
#include "platform/StartLine.h"

#include <QTest>

using platform::Phase;
using platform::Shortage;
using platform::StartFacts;
using platform::Trouble;

// QTest columns store their values by metatype, so these enums are declared as metatypes at global
// scope, ahead of the first addColumn() or QFETCH that names them.
Q_DECLARE_METATYPE(platform::Phase)
Q_DECLARE_METATYPE(platform::Trouble)
Q_DECLARE_METATYPE(platform::Shortage)

class StartLineTest : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs these slots by name: the one ending in _data fills a table, then its partner
    // runs once for each row. Renaming one without the other breaks the pair.
    void askedPlatforms_data();
    void askedPlatforms();
    void line_data();
    void line();
};

void StartLineTest::askedPlatforms_data() {
    QTest::addColumn<QByteArray>("platforms");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("X11 session") << QByteArray() << QByteArray(":1") << QByteArray()
                                 << QByteArray("xcb");
    // With no platform named and neither display set, xcb is still expected, so the list is not
    // empty here.
    QTest::newRow("no session") << QByteArray() << QByteArray() << QByteArray()
                                << QByteArray("xcb");
    QTest::newRow("Wayland session")
        << QByteArray() << QByteArray() << QByteArray("w-1") << QByteArray("wayland");
    // Order counts: where both displays are set, Wayland comes before X11.
    QTest::newRow("both") << QByteArray() << QByteArray(":1") << QByteArray("w-1")
                          << QByteArray("wayland,xcb");
    // Named platforms win over DISPLAY. The value splits at semicolons into four entries: names
    // are lowercased, what follows a colon is dropped, and the empty third entry disappears, which
    // leaves three.
    QTest::newRow("named, arguments left out")
        << QByteArray("Wayland:foo=1;XCB;;linuxfb:fb=/dev/fb1") << QByteArray(":1") << QByteArray()
        << QByteArray("wayland,xcb,linuxfb");
}

void StartLineTest::askedPlatforms() {
    QFETCH(QByteArray, platforms);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, expected);
    // The three values are all QByteArray, so swapping them would still compile. Keep the order
    // platforms, display, wayland.
    QCOMPARE(platform::AskedPlatforms({platforms, display, wayland}).join(','), expected);
}

// Each row holds what varies. The display texts and the limit of 7 in the expected lines come from
// the fixed facts in line().
void StartLineTest::line_data() {
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<QByteArray>("platforms"); // QT_QPA_PLATFORM
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QByteArray>("started");
    QTest::addColumn<bool>("loopMissing");
    QTest::addColumn<Shortage>("shortage");
    QTest::addColumn<QByteArray>("unreachable"); // the displays that take no connection
    QTest::addColumn<QByteArray>("expected");

    // Values must be streamed in the order and with the types of the columns above. The lambda
    // turns each C string into a QByteArray, because a bare one would not match its column's type.
    const auto row = [](const char* name, Trouble trouble, const char* platforms, Phase phase,
                        const char* started, bool loopMissing, Shortage shortage,
                        const char* unreachable, const char* expected) {
        QTest::newRow(name) << trouble << QByteArray(platforms) << phase << QByteArray(started)
                            << loopMissing << shortage << QByteArray(unreachable)
                            << QByteArray(expected);
    };
    const Shortage none = Shortage::Nothing;
    const Phase making = Phase::MakingApplication;
    const Phase running = Phase::Running;
    // No platform is named, so DISPLAY makes xcb the one asked for. The three escaped bytes are
    // U+FFFD in UTF-8.
    row("display refused", Trouble::ToolkitFailed, "", making, "", false, none, "xcb",
        "не удалось открыть дисплей X11 «:1\xEF\xBF\xBD»");
    row("two displays refused", Trouble::ToolkitFailed, "wayland;xcb", making, "", false, none,
        "wayland,xcb", "не удалось открыть дисплей Wayland «wayland-0»; X11 «:1\xEF\xBF\xBD»");
    row("a display that takes connections", Trouble::ToolkitFailed, "xcb", making, "", false, none,
        "", "не удалось запустить платформу Qt «xcb»");
    // Displays are named only when every platform asked for is unreachable. Here minimal is not,
    // so the line lists both platforms instead.
    row("not a display", Trouble::ToolkitFailed, "wayland;minimal", making, "", false, none,
        "wayland", "не удалось запустить платформу Qt «wayland», «minimal»");
    row("started platform", Trouble::ToolkitFailed, "", making, "xcb", false, Shortage::Memory, "",
        "не удалось запустить платформу Qt «xcb»: не хватает памяти");
    row("short of descriptors", Trouble::ToolkitFailed, "", making, "", false,
        Shortage::Descriptors, "",
        "не удалось запустить платформу Qt «xcb»: не хватает файловых "
        "дескрипторов (предел — 7)");
    // The system-wide shortage carries no number, unlike the process's own limit in the row
    // before.
    row("system short of descriptors", Trouble::ToolkitFailed, "", making, "", false,
        Shortage::SystemDescriptors, "",
        "не удалось запустить платформу Qt «xcb»: не хватает файловых дескрипторов в системе");
    // A lone semicolon is a request that names nothing. It does not fall back to DISPLAY, and the
    // line ends without a name.
    row("no platform asked", Trouble::ToolkitFailed, ";", making, "", false, none, "",
        "не удалось запустить платформу Qt");
    // The missing loop selects this text. The next row has the same phase without it and gets the
    // general Qt failure.
    row("event loop", Trouble::ToolkitFailed, "", running, "xcb", true, Shortage::Descriptors, "",
        "не удалось запустить цикл событий: не хватает файловых дескрипторов (предел — 7)");
    row("after the start", Trouble::ToolkitFailed, "", running, "xcb", false, none, "",
        "сбой библиотеки Qt");
    // An uncaught exception gets the general line even while the application is being made, where
    // ToolkitFailed would name the platform.
    row("uncaught", Trouble::Uncaught, "", making, "", false, Shortage::Memory, "",
        "сбой библиотеки Qt: не хватает памяти");
    row("memory while the platform starts", Trouble::ToolkitFailed, "wayland;xcb", making, "",
        false, Shortage::Memory, "",
        "не удалось запустить платформу Qt «wayland», «xcb»: не хватает памяти");
    // Trouble and shortage are the same as in the rows before and after. The phase alone moves the
    // blame from platform to window to Qt.
    row("memory while the window is made", Trouble::ToolkitFailed, "", Phase::MakingWindow, "xcb",
        false, Shortage::Memory, "", "не удалось создать окно программы: не хватает памяти");
    row("memory later", Trouble::ToolkitFailed, "", running, "xcb", false, Shortage::Memory, "",
        "сбой библиотеки Qt: не хватает памяти");
    row("thread", Trouble::ThreadRefused, "", running, "xcb", false, Shortage::Memory, "",
        "не удалось запустить поток для библиотеки Qt: не хватает памяти");
    // The platform is shown without its arguments, and the missing screen takes the place of a
    // shortage as the reason.
    row("no screen", Trouble::NoScreen, "linuxfb:fb=/x", running, "linuxfb", false, none, "",
        "не удалось запустить платформу Qt «linuxfb»: нет экрана");
    row("no descriptor for holding", Trouble::TooFewDescriptors, "", making, "", false,
        Shortage::Descriptors, "",
        "не удалось запустить платформу Qt «xcb»: не хватает файловых дескрипторов (предел — 7)");
    row("X11 lost", Trouble::DisplayLost, "", running, "xcb", false, none, "",
        "соединение с дисплеем X11 «:1\xEF\xBF\xBD» потеряно");
    row("Wayland lost", Trouble::DisplayLost, "", running, "wayland", false, none, "",
        "соединение с дисплеем Wayland «wayland-0» потеряно");
    // A platform that is neither X11 nor Wayland is shown by its own name, with control characters
    // replaced there too: the escape byte becomes U+FFFD.
    row("other platform lost", Trouble::DisplayLost, "", running, "vnc\x1b", false, none, "",
        "соединение с дисплеем «vnc\xEF\xBF\xBD» потеряно");
}

void StartLineTest::line() {
    QFETCH(Trouble, trouble);
    QFETCH(QByteArray, platforms);
    QFETCH(Phase, phase);
    QFETCH(QByteArray, started);
    QFETCH(bool, loopMissing);
    QFETCH(Shortage, shortage);
    QFETCH(QByteArray, unreachable);
    QFETCH(QByteArray, expected);

    // The facts are filled in by hand, so no row needs a real display, shortage or failed start.
    StartFacts facts;
    // A control character in DISPLAY is shown as U+FFFD.
    facts.request = {platforms, QByteArray(":1\x07"), QByteArray()};
    facts.phase = phase;
    facts.startedPlatform = started;
    facts.eventLoopMissing = loopMissing;
    facts.shortage = shortage;
    // The rows for Shortage::Descriptors spell this number out, so change them together.
    facts.descriptorLimit = 7;
    // Splitting an empty QByteArray gives a list with one empty entry, not an empty list, so the
    // split is skipped when nothing is unreachable.
    if (!unreachable.isEmpty()) {
        facts.unreachable = unreachable.split(',');
    }
    // StartLine() returns the bare message. The program's name, the full stop and the newline that
    // tst_start expects are not part of it.
    QCOMPARE(platform::StartLine(trouble, facts), expected);
}

// No application object is made, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(StartLineTest)
#include "tst_start_line.moc"
