// SPDX-License-Identifier: GPL-3.0-or-later
// tst_actions runs the three actions against RecordingControls. It checks what each reads and
// writes, in what order.
#include "RecordingControls.h"
#include "runtime/RuntimeError.h"
#include "ui/Actions.h"
#include "ui/Form1Controls.h"

#include <QStringList>
#include <QTest>

namespace {

// Runs the actions on a RecordingControls and compares its whole log with an expected list, so an
// extra, absent or reordered operation fails the test. Reads() and Writes() build the two halves
// of a successful calculation's log, and clearLog is the full log of a clear. Where one form
// serves several actions, its log is emptied between them.
QStringList Logged(const RecordingControls& form) {
    QStringList lines;
    for (const std::string& line : form.log) {
        lines.append(QString::fromStdString(line));
    }
    return lines;
}

QStringList Reads() {
    return {"read TextX", "read TextY"};
}

// x and y are the rounded integers as text, not what was typed. Both places of x come before those
// of y, and the result's caption comes last.
QStringList Writes(const QString& x, const QString& y, const QString& s) {
    return {"show Label2",      "text Textx1=" + x, "text Textx2=" + x,
            "text Texty1=" + y, "text Texty2=" + y, "caption Label1=" + s};
}

const QStringList clearLog = {"hide Label2",   "caption Label1=", "text TextX=",   "text TextY=",
                              "text Textx1=x", "text Texty1=y",   "text Textx2=x", "text Texty2=y"};

} // namespace

class ActionsTest : public QObject {
    Q_OBJECT
private slots:
    void calculate_data();
    void calculate();
    void secondCalculateReplacesEverything();
    void clearRestoresStart();
    void exitEndsWithoutTouchingControls();
};

void ActionsTest::calculate_data() {
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("overflows");
    // The results follow (2x + y)(x - y). Here that is 7 * 2 = 14.
    QTest::newRow("3 and 1") << "3"
                             << "1" << Reads() + Writes("3", "1", "14") << false;
    QTest::newRow("both empty") << ""
                                << "" << Reads() + Writes("0", "0", "0") << false;
    QTest::newRow("trailing letters, leading blank")
        << "12abc"
        << " -4" << Reads() + Writes("12", "-4", "320") << false;
    // 2.5 rounds to the even 2 before the formula runs, giving 5 * 1 = 5. Unrounded it would give
    // 6 * 1.5 = 9.
    QTest::newRow("places show the rounded value")
        << "2.5"
        << "1" << Reads() + Writes("2", "1", "5") << false;
    QTest::newRow("wide values written whole")
        << "123"
        << "-100" << Reads() + Writes("123", "-100", "32558") << false;
    // 500 * 100 = 50000 is past 32767. By then Label2 is shown, but no place has been written.
    QTest::newRow("overflow in the formula leaves only S= shown")
        << "200"
        << "100" << Reads() + QStringList{"show Label2"} << true;
    // The log ends at TextX, so x has to be converted before TextY is read.
    QTest::newRow("overflow reading x comes first") << "40000"
                                                    << "1" << QStringList{"read TextX"} << true;
    // Both reads are logged but not Label2, so y has to be converted before anything is shown.
    QTest::newRow("overflow reading y") << "1"
                                        << "-40000" << Reads() << true;
}

void ActionsTest::calculate() {
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QStringList, log);
    QFETCH(bool, overflows);
    RecordingControls form;
    form.Type(ui::TextX, x.toStdString());
    form.Type(ui::TextY, y.toStdString());
    if (overflows) {
        // The form outlives the exception, so the log comparison below also checks how far the
        // action got.
        QVERIFY_THROWS_EXCEPTION(runtime::OverflowError, ui::Calculate(form));
    } else {
        ui::Calculate(form);
    }
    QCOMPARE(Logged(form), log);
    // The input fields are read, never rewritten.
    QCOMPARE(QString::fromStdString(form.texts[ui::TextX]), x);
    QCOMPARE(QString::fromStdString(form.texts[ui::TextY]), y);
}

void ActionsTest::secondCalculateReplacesEverything() {
    RecordingControls form;
    // 100 and 50 give 250 * 50 = 12500. These texts are longer than the 3, 0 and 18 of the second
    // run, so a remnant of them would show.
    form.Type(ui::TextX, "100");
    form.Type(ui::TextY, "50");
    ui::Calculate(form);
    form.Type(ui::TextX, "3");
    form.Type(ui::TextY, "");
    form.log.clear();
    ui::Calculate(form);
    QCOMPARE(Logged(form), Reads() + Writes("3", "0", "18"));
    for (const runtime::Control place : {ui::Textx1, ui::Textx2}) {
        QCOMPARE(form.texts[place], "3");
    }
    for (const runtime::Control place : {ui::Texty1, ui::Texty2}) {
        QCOMPARE(form.texts[place], "0");
    }
    QCOMPARE(form.texts[ui::Label1], "18");
}

void ActionsTest::clearRestoresStart() {
    RecordingControls form;
    form.Type(ui::TextX, "3");
    form.Type(ui::TextY, "1");
    ui::Calculate(form);
    form.log.clear();
    ui::Clear(form);
    QCOMPARE(Logged(form), clearLog);
    // Calculate() had set this to true, so the false comes from Clear().
    QCOMPARE(form.visible[ui::Label2], false);

    // Clear() reads nothing, so it behaves the same from any state. An empty calculation
    // follows.
    form.log.clear();
    ui::Clear(form);
    QCOMPARE(Logged(form), clearLog);
    form.log.clear();
    // Clear() left TextX and TextY empty, and an empty text reads as 0.
    ui::Calculate(form);
    QCOMPARE(Logged(form), Reads() + Writes("0", "0", "0"));
}

void ActionsTest::exitEndsWithoutTouchingControls() {
    RecordingControls form;
    try {
        ui::Exit(form);
        // This line is reached only if Exit() returns. The action signals the end by throwing a
        // ProgramEnd that carries the exit status.
        QFAIL("Exit returned");
    } catch (const runtime::ProgramEnd& end) {
        QCOMPARE(end.status, 0);
    }
    QVERIFY(form.log.empty());
}

// No application object is needed, as RecordingControls holds strings and flags rather than
// widgets.
QTEST_APPLESS_MAIN(ActionsTest)
#include "tst_actions.moc"
