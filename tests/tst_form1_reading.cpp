// SPDX-License-Identifier: GPL-3.0-or-later
// tst_form1_reading checks the window as a screen reader and the clipboard meet it, on the
// offscreen platform. It covers accessible names and descriptions, what is given to speak
// after a calculation, the toolkit's Russian texts, and copying the result.
#include "WindowFixture.h"
#include "platform/Announce.h"
#include "platform/Session.h"
#include "runtime/FatalReport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

class Form1ReadingTest : public QObject, protected WindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void toolkitTextsAreRussian();
    void accessibleNames();
    void resultIsAnnounced_data();
    void resultIsAnnounced();
    void resultCanBeSelectedAndCopied();
    void copyTakesOnlyTheSelectedPart_data();
    void copyTakesOnlyTheSelectedPart();

private:
    // CopyFromResultMenu() opens the result's context menu and triggers «Копировать». It
    // returns the menu's texts.
    QString CopyFromResultMenu() {
        auto* result = Find<QLabel>("Label1");
        QString offered;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    offered += action->text();
                    if (action->text() == "Копировать") {
                        action->trigger();
                    }
                }
                menu->close();
            }
        });
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4),
                                  result->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(result, &request);
        return offered;
    }
};

void Form1ReadingTest::init() {
    StartProgram();
    QVERIFY(ActivateWindow());
}

void Form1ReadingTest::cleanup() {
    StopProgram();
}

void Form1ReadingTest::toolkitTextsAreRussian() {
    // The toolkit's texts are Russian whatever the locale. The test runs under C.UTF-8 or
    // whatever ctest was given.
    std::unique_ptr<QMenu> menu(Field("TextX")->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
    }
    QVERIFY2(texts.contains("&Копировать") && texts.contains("В&ставить"),
             qPrintable(texts.join(", ")));
}

void Form1ReadingTest::accessibleNames() {
    const auto text = [](QWidget* widget, QAccessible::Text kind) {
        return QAccessible::queryAccessibleInterface(widget)->text(kind);
    };
    QCOMPARE(text(Field("TextX"), QAccessible::Name), "Введите X");
    QCOMPARE(text(Field("TextY"), QAccessible::Name), "Введите Y");
    QCOMPARE(text(Field("TextX"), QAccessible::Description), "S=(2*x+y)*(x-y)");
    QCOMPARE(text(Find("Command3"), QAccessible::Name), "ВЫХОД");
    QCOMPARE(text(Find("Label1"), QAccessible::Description), "Значение S");
    QCOMPARE(text(&Window(), QAccessible::Description), "S=(2*x+y)*(x-y)");
    Type("TextX", "3");
    Type("TextY", "1");
    Click("Command1");
    QCOMPARE(text(Find("Label1"), QAccessible::Name), "14");
    // The description follows the row once the action is done.
    QVERIFY(QTest::qWaitFor(
        [&] { return text(&Window(), QAccessible::Description) == "S=(2*3+1)*(3-1)"; }));
    Click("Command2");
    QVERIFY(QTest::qWaitFor(
        [&] { return text(&Window(), QAccessible::Description) == "S=(2*x+y)*(x-y)"; }));
}

namespace {

// Announcements records what a screen reader is given to speak. Before Qt 6.8 that is a
// notification being shown, which the accessibility bridge passes on as such. The offscreen
// platform has no bridge, so Announcements watches the showing itself.
class Announcements : public QObject {
public:
    Announcements() { qApp->installEventFilter(this); }
    QStringList spoken;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(watched);
            if (shown != nullptr && shown->role() == QAccessible::Notification) {
                spoken.append(shown->text(QAccessible::Name));
            }
        }
        return false;
    }
};

} // namespace

void Form1ReadingTest::resultIsAnnounced_data() {
    QTest::addColumn<QStringList>("steps"); // "x y" to calculate, or "clear"
    QTest::addColumn<QStringList>("spoken");
    QTest::newRow("value") << QStringList{"12 -4"} << QStringList{"S=320"};
    QTest::newRow("same result twice")
        << QStringList{"12 -4", "12abc -4"} << QStringList{"S=320", "S=320"};
    QTest::newRow("zero") << QStringList{" "} << QStringList{"S=0"};
    QTest::newRow("clear says nothing") << QStringList{"3 1", "clear"} << QStringList{"S=14"};
    QTest::newRow("overflow says only its report")
        << QStringList{"3 1", "200 100"} << QStringList{"S=14"};
    QTest::newRow("overflow reading x") << QStringList{"40000 1"} << QStringList{};
}

void Form1ReadingTest::resultIsAnnounced() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, spoken);
    // The program runs with its own report, runtime::ShowFatalReport(). Its modal message box
    // is closed here as a user would close it.
    StartProgram(runtime::ShowFatalReport);
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        }
    });
    closer.start(10);
    if (platform::AnnouncesThroughBridgeOnly()) {
        QSKIP("announced through the accessibility bridge only; e2e_orca hears it");
    }
    Announcements announced;
    QVERIFY(ActivateWindow());
    for (const QString& step : steps) {
        if (step == "clear") {
            Click("Command2");
            QCoreApplication::sendPostedEvents();
            continue;
        }
        Type("TextX", step.section(' ', 0, 0));
        Type("TextY", step.section(' ', 1));
        QWidget* button = Find("Command1");
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCoreApplication::sendPostedEvents();
        if (!ended_) {
            QCOMPARE(QApplication::focusWidget(), button); // nothing spoken moves the focus
        }
    }
    QCOMPARE(announced.spoken, spoken);
}

void Form1ReadingTest::resultCanBeSelectedAndCopied() {
    Type("TextX", "-100");
    Type("TextY", "10");
    Click("Command1");
    auto* result = Find<QLabel>("Label1");
    QCOMPARE(result->text(), "20900");
    QWidget* focused = QApplication::focusWidget();
    // Select from the left edge to the end of the text with the mouse, then copy from the
    // label's own context menu.
    QTest::mousePress(result, Qt::LeftButton, {}, QPoint(0, result->height() / 2));
    QTest::mouseMove(result, QPoint(result->width() - 1, result->height() / 2));
    QTest::mouseRelease(result, Qt::LeftButton, {}, QPoint(result->width() - 1, 8));
    QCOMPARE(result->selectedText(), "20900");
    QCOMPARE(QApplication::focusWidget(), focused); // the label takes no focus

    QApplication::clipboard()->clear();
    QCOMPARE(CopyFromResultMenu(), "Копировать");
    QCOMPARE(QApplication::clipboard()->text(), "20900");
}

void Form1ReadingTest::copyTakesOnlyTheSelectedPart_data() {
    QTest::addColumn<int>("start"); // -1 when nothing is selected
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");
    QTest::newRow("middle") << 1 << 3 << "090";
    QTest::newRow("first digit") << 0 << 1 << "2";
    QTest::newRow("last two") << 3 << 2 << "00";
    QTest::newRow("nothing selected: the whole result") << -1 << 0 << "20900";
}

void Form1ReadingTest::copyTakesOnlyTheSelectedPart() {
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, copied);
    Type("TextX", "-100");
    Type("TextY", "10");
    Click("Command1");
    auto* result = Find<QLabel>("Label1");
    QCOMPARE(result->text(), "20900");
    if (start >= 0) {
        result->setSelection(start, length);
        QCOMPARE(result->selectedText(), copied);
    }
    QApplication::clipboard()->setText("before");
    QCOMPARE(CopyFromResultMenu(), "Копировать");
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

int main(int argc, char** argv) {
    // platform::PrepareSession() makes the fonts and start-up choices the program makes for
    // itself.
    platform::PrepareSession();
    QApplication application(argc, argv);
    Form1ReadingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1_reading.moc"
