// SPDX-License-Identifier: GPL-3.0-or-later
// tst_form1_actions checks what the three buttons do to the real window on the offscreen
// platform. It covers calculations, Clear, the overflow report, hostile and very long texts,
// the program's end, and what the dispatcher tells of each action's end.
#include "WindowFixture.h"
#include "platform/Session.h"
#include "runtime/Dispatcher.h"
#include "runtime/ExitStatus.h"
#include "runtime/FatalReport.h"
#include "runtime/WindowControls.h"
#include "ui/Form1.h"
#include "ui/Form1Controls.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Report holds what the window showed when a fatal error was reported.
struct Report {
    QString error;
    bool label2Visible = false;
    QString textx1;
    QString label1;
};

// Told records, in order, everything a dispatcher tells its listener, the fatal report and the
// ending.
struct Told : runtime::ActionListener {
    QStringList events;

    void ActionDone(runtime::Control button, runtime::ActionEnd end) override {
        const char* how = end == runtime::ActionEnd::Finished ? " finished" : " failed";
        events.append(QString::fromUtf8(button.name.data(), qsizetype(button.name.size())) + how);
    }
};

} // namespace

class Form1ActionsTest : public QObject, protected WindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void calculate();
    void secondCalculateReplacesPrevious();
    void clearRestoresStart();
    void clearThenCalculateShowsZeros();
    void enterAndEscapeDoNothing();
    void overflowInFormulaIsReported();
    void overflowReadingXIsReportedBeforeSEquals();
    void hostileTextsPasted_data();
    void hostileTextsPasted();
    void longTextsAreReadWhole_data();
    void longTextsAreReadWhole();
    void cursorBlinksUnlessTheTextIsVeryLong_data();
    void cursorBlinksUnlessTheTextIsVeryLong();
    void exitEnds();
    void dispatchTellsHowEachActionEnded_data();
    void dispatchTellsHowEachActionEnded();
    void reportIsRussianMessageBoxOwnedByWindow();

private:
    QString Caption(const char* label) { return Find<QLabel>(label)->text(); }
    QStringList Places() {
        return {Field("Textx1")->text(), Field("Texty1")->text(), Field("Textx2")->text(),
                Field("Texty2")->text()};
    }

    std::optional<Report> report_;
};

void Form1ActionsTest::init() {
    report_.reset();
    StartProgram([this](QWidget&, const runtime::RuntimeError& error) {
        report_ = Report{QString::fromUtf8(error.what()), Find<QLabel>("Label2")->isVisible(),
                         Field("Textx1")->text(), Caption("Label1")};
    });
    QVERIFY(ActivateWindow());
}

void Form1ActionsTest::cleanup() {
    StopProgram();
}

void Form1ActionsTest::calculate() {
    Type("TextX", "3");
    Type("TextY", "1");
    Click("Command1");
    QVERIFY(Find<QLabel>("Label2")->isVisible());
    QCOMPARE(Places(), (QStringList{"3", "1", "3", "1"}));
    QCOMPARE(Caption("Label1"), "14");
    QCOMPARE(Field("TextX")->text(), "3");
    QVERIFY(!report_ && !ended_);
}

void Form1ActionsTest::secondCalculateReplacesPrevious() {
    Type("TextX", "12abc");
    Type("TextY", " -4");
    Click("Command1");
    QCOMPARE(Places(), (QStringList{"12", "-4", "12", "-4"}));
    QCOMPARE(Caption("Label1"), "320");
    Type("TextX", "2.5");
    Type("TextY", "");
    Click("Command1");
    QCOMPARE(Places(), (QStringList{"2", "0", "2", "0"}));
    QCOMPARE(Caption("Label1"), "8");
    QCOMPARE(Field("TextX")->text(), "2.5");
}

void Form1ActionsTest::clearRestoresStart() {
    Type("TextX", "3");
    Type("TextY", "1");
    Click("Command1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    Click("Command2");
    QVERIFY(!Find<QLabel>("Label2")->isVisible());
    QCOMPARE(Caption("Label1"), "");
    QCOMPARE(Field("TextX")->text(), "");
    QCOMPARE(Field("TextY")->text(), "");
    QCOMPARE(Places(), (QStringList{"x", "y", "x", "y"}));
    // A mouse click may move the focus to the button. The handler itself moves none.
    QVERIFY(QApplication::focusWidget() == focused ||
            QApplication::focusWidget() == Find("Command2"));
    // The window also looks exactly as it did at start.
    auto fresh = std::make_unique<runtime::RunningProgram>(
        app::FormulonDescriptor(), app::CreateForm1(),
        [](QWidget&, const runtime::RuntimeError&) {}, [](int) {});
    for (const char* name : {"Text1", "Textx1", "Texty1", "Textx2", "Texty2", "Label1"}) {
        QWidget* now = Find(name);
        QWidget* start = fresh->Window().findChild<QWidget*>(name);
        QCOMPARE(now->grab().toImage(), start->grab().toImage());
    }
}

void Form1ActionsTest::clearThenCalculateShowsZeros() {
    Click("Command2");
    Click("Command1");
    QCOMPARE(Places(), (QStringList{"0", "0", "0", "0"}));
    QCOMPARE(Caption("Label1"), "0");
    QVERIFY(Find<QLabel>("Label2")->isVisible());
}

void Form1ActionsTest::enterAndEscapeDoNothing() {
    Type("TextX", "3");
    Type("TextY", "1");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(Field("TextY"), key);
        QTest::keyClick(&Window(), key);
    }
    QVERIFY(!Find<QLabel>("Label2")->isVisible());
    QCOMPARE(Places(), (QStringList{"x", "y", "x", "y"}));
    QVERIFY(!ended_ && !report_);
    QVERIFY(Window().isVisible());
}

void Form1ActionsTest::overflowInFormulaIsReported() {
    Type("TextX", "200");
    Type("TextY", "100");
    Click("Command1");
    QVERIFY(report_.has_value());
    QCOMPARE(report_->error, "Переполнение");
    QVERIFY(report_->label2Visible);
    QCOMPARE(report_->textx1, "x");
    QCOMPARE(report_->label1, "");
    QCOMPARE(ended_, std::optional<int>(runtime::ExitRuntimeError));
    QVERIFY(ended_ != 0);
    // Nothing is handled after the error.
    Click("Command2");
    QVERIFY(Find<QLabel>("Label2")->isVisible());
}

void Form1ActionsTest::overflowReadingXIsReportedBeforeSEquals() {
    Type("TextX", "40000");
    Click("Command1");
    QVERIFY(report_.has_value());
    QCOMPARE(report_->error, "Переполнение");
    QVERIFY(!report_->label2Visible);
    QCOMPARE(ended_, std::optional<int>(runtime::ExitRuntimeError));
}

void Form1ActionsTest::hostileTextsPasted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("place"); // empty when the overflow is reported
    QTest::newRow("32767 nines") << QString(32767, '9') << "";
    QTest::newRow("32767 characters, last a digit") << QString(32766, '0') + "7"
                                                    << "7";
    QTest::newRow("10000 zeros after the point") << "2." + QString(10000, '0') << "2";
    QTest::newRow("newline") << "12\n34"
                             << "12";
    QTest::newRow("NUL") << QString::fromUtf16(u"12\u000034", 5) << "12";
    QTest::newRow("arabic-indic digits") << QString::fromUtf16(u"\u0663\u0664") << "0";
    QTest::newRow("full-width digits") << QString::fromUtf16(u"\uFF11\uFF12") << "0";
    QTest::newRow("right-to-left mark") << QString::fromUtf16(u"\u200F5") << "0";
    QTest::newRow("emoji") << QString::fromUtf16(u"\U0001F600") << "0";
    QTest::newRow("digit then emoji") << QString::fromUtf16(u"5\U0001F600") << "5";
    QTest::newRow("lone sign") << "-"
                               << "0";
    QTest::newRow("minus zero") << "-0"
                                << "0";
    QTest::newRow("two signs") << "+-1"
                               << "0";
    QTest::newRow("exponent") << "1e4"
                              << "10000";
    QTest::newRow("huge exponent") << "1e999"
                                   << "";
}

void Form1ActionsTest::hostileTextsPasted() {
    // The text is pasted into both fields, so that x = y and S = 0 whenever it reads in range.
    QFETCH(QString, text);
    QFETCH(QString, place);
    QApplication::clipboard()->setText(text);
    for (const char* name : {"TextX", "TextY"}) {
        Field(name)->clear();
        Field(name)->paste();
    }
    const QString held = Field("TextX")->text();
    Click("Command1");
    if (place.isEmpty()) {
        QVERIFY(report_.has_value());
        QCOMPARE(report_->error, "Переполнение");
        QCOMPARE(report_->textx1, "x");
    } else {
        QVERIFY2(!report_, report_ ? qPrintable(report_->error) : "");
        QCOMPARE(Places(), (QStringList{place, place, place, place}));
        QCOMPARE(Caption("Label1"), "0");
        QCOMPARE(Field("TextX")->text(), held);
    }
}

void Form1ActionsTest::longTextsAreReadWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("place"); // empty when the overflow is reported
    QTest::newRow("40000 characters, last a digit") << QString(39999, '0') + "7"
                                                    << "7";
    QTest::newRow("1000000 characters, last a digit") << QString(999999, '0') + "7"
                                                      << "7";
    QTest::newRow("1000000 characters worth 10^9") << QString(999990, '0') + "1000000000"
                                                   << "";
}

void Form1ActionsTest::longTextsAreReadWhole() {
    // The text is pasted into TextX with TextY empty. So x is the text's number and y is 0.
    QFETCH(QString, text);
    QFETCH(QString, place);
    QApplication::clipboard()->setText(text);
    Field("TextX")->paste();
    QCOMPARE(Field("TextX")->text(), text);
    Click("Command1");
    if (place.isEmpty()) {
        QVERIFY(report_.has_value());
        QCOMPARE(report_->error, "Переполнение");
        QVERIFY(!report_->label2Visible);
    } else {
        QVERIFY2(!report_, report_ ? qPrintable(report_->error) : "");
        QCOMPARE(Places(), (QStringList{place, "0", place, "0"}));
        const int x = place.toInt();
        QCOMPARE(Caption("Label1"), QString::number(2 * x * x));
    }
}

void Form1ActionsTest::cursorBlinksUnlessTheTextIsVeryLong_data() {
    QTest::addColumn<int>("length");    // of the number pasted into TextX
    QTest::addColumn<bool>("deleted");  // then deleted from it
    QTest::addColumn<QString>("focus"); // the field that has the focus then
    QTest::addColumn<bool>("blinks");
    QTest::newRow("empty") << 0 << false << "TextX" << true;
    QTest::newRow("40000 characters") << 40000 << false << "TextX" << true;
    QTest::newRow("1000000 characters") << 1000000 << false << "TextX" << false;
    QTest::newRow("1000000 characters, deleted") << 1000000 << true << "TextX" << true;
    QTest::newRow("1000000 characters, focus on TextY") << 1000000 << false << "TextY" << true;
    QTest::newRow("1000000 characters, focus back") << 1000000 << false << "TextX" << false;
}

// A blinking cursor repaints its field twice a second, and a field repaints a very long text
// at a cost. So in a field with a very long text the cursor stays on. The text stays whole
// either way.
void Form1ActionsTest::cursorBlinksUnlessTheTextIsVeryLong() {
    QFETCH(int, length);
    QFETCH(bool, deleted);
    QFETCH(QString, focus);
    QFETCH(bool, blinks);
    QLineEdit* x = Field("TextX");
    x->setFocus();
    if (length > 0) {
        QApplication::clipboard()->setText(QString(length - 1, '0') + "7");
        x->paste();
        QCOMPARE(x->text().size(), length);
    }
    if (deleted) {
        x->selectAll();
        QTest::keyClick(x, Qt::Key_Delete);
        QCOMPARE(x->text(), "");
    }
    Field("TextY")->setFocus();
    QLineEdit* focused = Field(focus.toLatin1().constData());
    focused->setFocus();
    QVERIFY(focused->hasFocus());
    // A field's cursor blinks while the application's cursor flash time is not 0: that is what
    // the window sets, and what is checked, not a time. A paint is waited for too where it
    // blinks, as long as it takes: on a machine far busier than its processors (Wine at a
    // load of 50 and more) a blink's paint took longer than 5 s. Where it is steady, paints
    // say nothing: one the focus caused may come late.
    QTest::qWait(200); // the repaints the paste and the focus cause
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime() > 0, blinks);
    if (blinks) {
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } paints;
        focused->installEventFilter(&paints);
        QVERIFY(QTest::qWaitFor([&paints] { return paints.count > 0; }, 60000));
        focused->removeEventFilter(&paints);
    }
    QCOMPARE(x->text().size(), deleted ? 0 : length);
}

void Form1ActionsTest::exitEnds() {
    Type("TextX", "3");
    Click("Command1");
    Click("Command3");
    QCOMPARE(ended_, std::optional<int>(runtime::ExitNormal));
    QVERIFY(!report_);
    // No handler runs after Exit.
    Click("Command2");
    QCOMPARE(Caption("Label1"), "18");
}

void Form1ActionsTest::dispatchTellsHowEachActionEnded_data() {
    QTest::addColumn<QString>("handler"); // run for Command1, then an empty one for Command2
    QTest::addColumn<QStringList>("told");
    QTest::newRow("returns") << "returns" << QStringList{"Command1 finished", "Command2 finished"};
    // The listener is told before the report, which is modal. Nothing runs after the report.
    QTest::newRow("overflow") << "overflow"
                              << QStringList{"Command1 failed", "report Переполнение", "end 1"};
    QTest::newRow("another exception")
        << "throws" << QStringList{"Command1 failed", "report Сбой", "end 1"};
    QTest::newRow("ends the program") << "ends" << QStringList{"end 0"};
}

void Form1ActionsTest::dispatchTellsHowEachActionEnded() {
    QFETCH(QString, handler);
    QFETCH(QStringList, told);
    const runtime::Handler returns = [](runtime::Controls&) {};
    const std::map<QString, runtime::Handler> handlers = {
        {"returns", returns},
        {"overflow", [](runtime::Controls&) { runtime::RaiseOverflow(); }},
        {"throws", [](runtime::Controls&) { throw std::logic_error("Сбой"); }},
        {"ends", [](runtime::Controls&) { runtime::EndProgram(0); }},
    };
    ui::Form1 form;
    runtime::WindowControls controls(form, ui::form1Controls);
    Told listener;
    runtime::Dispatcher dispatcher(
        form, controls,
        [&](QWidget&, const runtime::RuntimeError& error) {
            listener.events.append("report " + QString::fromUtf8(error.what()));
        },
        [&](int status) { listener.events.append("end " + QString::number(status)); });
    dispatcher.Listen(listener);
    dispatcher.Run(ui::Command1, handlers.at(handler));
    dispatcher.Run(ui::Command2, returns);
    QCOMPARE(listener.events, told);
}

void Form1ActionsTest::reportIsRussianMessageBoxOwnedByWindow() {
    QString text;
    QString informative;
    QString description;
    QString title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            text = box->text();
            informative = box->informativeText();
            description =
                QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
            title = box->windowTitle();
            buttons = box->standardButtons();
            icon = box->icon();
            owner = box->parentWidget();
            modal = box->isModal();
            box->accept();
        }
    });
    runtime::ShowFatalReport(Window(), runtime::OverflowError());
    // ShowFatalReport() shows whole sentences, full stops included.
    QCOMPARE(text, "Ошибка выполнения: Переполнение.");
    QCOMPARE(informative, "Программа будет закрыта.");
    // What a screen reader that speaks the box's description, not its labels, says.
    QCOMPARE(description, "Ошибка выполнения: Переполнение. Программа будет закрыта.");
    QCOMPARE(title, Window().windowTitle());
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(owner, &Window());
    QVERIFY(modal);
}

int main(int argc, char** argv) {
    // platform::PrepareSession() makes the fonts and start-up choices the program makes for
    // itself.
    platform::PrepareSession();
    QApplication application(argc, argv);
    Form1ActionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1_actions.moc"
