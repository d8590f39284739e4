// SPDX-License-Identifier: GPL-3.0-or-later
// Form1 as the program starts it, driven through its real widgets on the offscreen platform.
#include "Ink.h"
#include "app/Project.h"
#include "platform/Announce.h"
#include "platform/Session.h"
#include "runtime/FatalReport.h"
#include "runtime/WindowControls.h"
#include "ui/Background.h"
#include "ui/WrappingButton.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// What the window showed when a fatal error was reported.
struct Report {
    QString error;
    bool label2Visible = false;
    QString textx1;
    QString label1;
};

} // namespace

class Form1Test : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void window();
    void controlsTheCodeNames_data();
    void controlsTheCodeNames();
    void startingState_data();
    void startingState();
    void fontsResolveToCyrillicSerif_data();
    void fontsResolveToCyrillicSerif();
    void visibleFragments_data();
    void visibleFragments();
    void fieldsShowTheirFirstCharacters_data();
    void fieldsShowTheirFirstCharacters();
    void exitCaptionReadsDownwards();
    void exitCaptionIsPaintedInStackedLines();
    void background();
    void tabCycle();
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
    void reportIsRussianMessageBoxOwnedByWindow();
    void toolkitTextsAreRussian();
    void accessibleNames();
    void resultIsAnnounced_data();
    void resultIsAnnounced();
    void resultCanBeSelectedAndCopied();
    void copyTakesOnlyTheSelectedPart_data();
    void copyTakesOnlyTheSelectedPart();

private:
    template <typename Widget = QWidget> Widget* Find(const char* name) const {
        auto* widget = program_->Window().findChild<Widget*>(QString::fromLatin1(name));
        [&] { QVERIFY2(widget != nullptr, name); }();
        return widget;
    }
    QLineEdit* Field(const char* name) const { return Find<QLineEdit>(name); }
    QString Caption(const char* label) const { return Find<QLabel>(label)->text(); }
    void Click(const char* button) const { QTest::mouseClick(Find(button), Qt::LeftButton); }
    void Type(const char* field, const QString& text) const {
        Field(field)->clear();
        QTest::keyClicks(Field(field), text);
    }
    // Opens the result's context menu and triggers «Копировать»; returns the menu's texts.
    QString CopyFromResultMenu() const {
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
    QStringList Places() const {
        return {Field("Textx1")->text(), Field("Texty1")->text(), Field("Textx2")->text(),
                Field("Texty2")->text()};
    }

    std::unique_ptr<runtime::Program> program_;
    std::optional<Report> report_;
    std::optional<int> ended_;
};

void Form1Test::init() {
    report_.reset();
    ended_.reset();
    program_ = std::make_unique<runtime::Program>(
        app::Formulon(),
        [this](QWidget&, const runtime::RuntimeError& error) {
            report_ = Report{QString::fromUtf8(error.what()), Find<QLabel>("Label2")->isVisible(),
                             Field("Textx1")->text(), Caption("Label1")};
        },
        [this](int status) { ended_ = status; });
    QWidget& window = program_->Window();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void Form1Test::cleanup() {
    program_.reset();
}

void Form1Test::window() {
    QWidget& window = program_->Window();
    QCOMPARE(window.objectName(), "Form1");
    QCOMPARE(window.windowTitle(), "Формулон №1");
    QCOMPARE(window.size(), QSize(166, 168));
    QCOMPARE(window.minimumSize(), QSize(166, 168));
    QCOMPARE(window.maximumSize(), QSize(166, 168));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 20);
}

void Form1Test::controlsTheCodeNames_data() {
    // Every control the code names, with the name the window's layout gives it and its kind.
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    using runtime::Control;
    const auto row = [](Control control, const char* name, const char* kind) {
        QTest::newRow(name) << static_cast<int>(control) << name << kind;
    };
    row(Control::Command1, "Command1", "QPushButton");
    row(Control::Command2, "Command2", "QPushButton");
    row(Control::Command3, "Command3", "QPushButton");
    row(Control::TextX, "TextX", "QLineEdit");
    row(Control::TextY, "TextY", "QLineEdit");
    row(Control::Textx1, "Textx1", "QLineEdit");
    row(Control::Textx2, "Textx2", "QLineEdit");
    row(Control::Texty1, "Texty1", "QLineEdit");
    row(Control::Texty2, "Texty2", "QLineEdit");
    row(Control::Label1, "Label1", "QLabel");
    row(Control::Label2, "Label2", "QLabel");
}

void Form1Test::controlsTheCodeNames() {
    QFETCH(int, control);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const auto named = static_cast<runtime::Control>(control);
    QCOMPARE(QString::fromUtf8(runtime::ControlName(named).data()), name);
    QWidget* widget = runtime::FindControl<QWidget>(program_->Window(), named);
    QVERIFY(widget != nullptr);
    QVERIFY(widget->inherits(kind.toLatin1().constData()));
}

void Form1Test::startingState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry"); // in pixels, 15 twips each
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("boldItalic");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("alignment"); // horizontal part; 0 for buttons and labels

    const auto row = [](const char* name, const char* kind, int left, int top, int width,
                        int height, const QString& text, double points, bool boldItalic,
                        bool enabled, Qt::Alignment alignment) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                            << QRect(left / 15, top / 15, width / 15, height / 15) << text << points
                            << boldItalic << enabled << int(alignment);
    };
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment none;
    row("Text1", "field", 120, 120, 255, 285, "S=", 11.25, false, false, left);
    row("Text2", "field", 360, 120, 375, 285, "(2*", 11.25, false, false, left);
    row("Textx1", "field", 720, 120, 225, 285, "x", 11.25, false, false, left);
    row("Text4", "field", 840, 120, 180, 285, "+", 11.25, false, false, left);
    row("Texty1", "field", 960, 120, 135, 285, "y", 11.25, false, false, left);
    row("Text6", "field", 1080, 120, 225, 285, ")*", 11.25, false, false, left);
    row("Text7", "field", 1320, 120, 150, 285, "(", 11.25, false, false, left);
    row("Textx2", "field", 1440, 120, 300, 285, "x", 11.25, false, false, left);
    row("Text9", "field", 1560, 120, 150, 285, "-", 11.25, false, false, left);
    row("Texty2", "field", 1680, 120, 255, 285, "y", 11.25, false, false, left);
    row("Text11", "field", 1800, 120, 150, 285, ")", 11.25, false, false, left);
    row("Command3", "button", 2040, 120, 375, 2295, "ВЫХОД", 11.25, true, true, none);
    row("Text12", "field", 120, 480, 975, 330, "Введите X", 9.75, false, false, Qt::AlignRight);
    row("TextX", "input", 1080, 480, 855, 330, "", 9.75, false, true, Qt::AlignHCenter);
    row("Text13", "field", 120, 840, 975, 330, "Введите Y", 9.75, false, false, Qt::AlignRight);
    row("TextY", "input", 1080, 840, 855, 330, "", 9.75, false, true, Qt::AlignHCenter);
    row("Command1", "button", 120, 1200, 1815, 375, "Подсчитать", 9.75, false, true, none);
    row("Label2", "label", 120, 1680, 255, 255, "S=", 9.75, false, true, none);
    row("Label1", "label", 360, 1680, 1575, 255, "", 9.75, false, true, none);
    row("Command2", "button", 120, 2040, 1815, 375, "Очистить", 9.75, true, true, none);
}

void Form1Test::startingState() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(double, points);
    QFETCH(bool, boldItalic);
    QFETCH(bool, enabled);
    QFETCH(int, alignment);

    QWidget* widget = Find(name.toLatin1().constData());
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->isEnabled(), enabled);
    QCOMPARE(widget->font().family(), "Times New Roman");
    QCOMPARE(widget->font().pointSizeF(), points);
    QCOMPARE(widget->font().bold(), boldItalic);
    QCOMPARE(widget->font().italic(), boldItalic);

    if (kind == "field" || kind == "input") {
        auto* field = qobject_cast<QLineEdit*>(widget);
        QVERIFY(field != nullptr);
        QCOMPARE(field->text(), text);
        QCOMPARE(int(field->alignment() & Qt::AlignHorizontal_Mask), alignment);
        QCOMPARE(field->hasFrame(), kind == "input");
        QVERIFY(field->isVisible());
        QCOMPARE(field->hasFocus(), name == "TextX");
    } else if (kind == "button") {
        auto* button = qobject_cast<QPushButton*>(widget);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QVERIFY(button->shortcut().isEmpty());
        QVERIFY(button->isVisible());
    } else {
        auto* label = qobject_cast<QLabel*>(widget);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QCOMPARE(label->isVisible(), name == "Label1");
    }
}

void Form1Test::fontsResolveToCyrillicSerif_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("window font") << "Command1";
    QTest::newRow("formula font") << "Text1";
    QTest::newRow("bold italic") << "Command3";
}

void Form1Test::fontsResolveToCyrillicSerif() {
    QFETCH(QString, control);
    const QFont font = Find(control.toLatin1().constData())->font();
    const QFontInfo resolved(font);
    // Times New Roman itself where installed, else its metric-compatible Liberation Serif.
    QVERIFY2(resolved.family() == "Times New Roman" || resolved.family() == "Liberation Serif",
             qPrintable(resolved.family()));
    QVERIFY(QFontDatabase::writingSystems(resolved.family()).contains(QFontDatabase::Cyrillic));
    const QFontMetrics metrics(font);
    for (const QChar letter : QStringLiteral("ВЫХОДПодсчитьЖЯ№")) {
        QVERIFY2(metrics.inFontUcs4(letter.unicode()), qPrintable(QString(letter)));
    }
    QCOMPARE(resolved.bold(), font.bold());
    QCOMPARE(resolved.italic(), font.italic());
}

void Form1Test::visibleFragments_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("from"); // twips
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("top");
    QTest::newRow("Text1") << "Text1" << 120 << 360 << 120;
    QTest::newRow("Text2") << "Text2" << 360 << 720 << 120;
    QTest::newRow("Textx1") << "Textx1" << 720 << 840 << 120;
    QTest::newRow("Text4") << "Text4" << 840 << 960 << 120;
    QTest::newRow("Texty1") << "Texty1" << 960 << 1080 << 120;
    QTest::newRow("Text6") << "Text6" << 1080 << 1305 << 120;
    QTest::newRow("Text7") << "Text7" << 1320 << 1440 << 120;
    QTest::newRow("Textx2") << "Textx2" << 1440 << 1560 << 120;
    QTest::newRow("Text9") << "Text9" << 1560 << 1680 << 120;
    QTest::newRow("Texty2") << "Texty2" << 1680 << 1800 << 120;
    QTest::newRow("Text11") << "Text11" << 1800 << 1950 << 120;
    QTest::newRow("Text12 under TextX") << "Text12" << 120 << 1080 << 480;
    QTest::newRow("TextX") << "TextX" << 1080 << 1935 << 480;
    QTest::newRow("Text13 under TextY") << "Text13" << 120 << 1080 << 840;
    QTest::newRow("TextY") << "TextY" << 1080 << 1935 << 840;
    QTest::newRow("Label2 over Label1") << "Label2" << 120 << 375 << 1680;
    QTest::newRow("Label1") << "Label1" << 375 << 1935 << 1680;
}

void Form1Test::visibleFragments() {
    QFETCH(QString, name);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, top);
    QWidget& window = program_->Window();
    Find<QLabel>("Label2")->show();
    const int y = top / 15 + 5;
    // Every pixel column of the visible range belongs to the field, and the ones just outside
    // it do not.
    for (int x = from / 15; x < to / 15; ++x) {
        QWidget* onTop = window.childAt(x, y);
        QVERIFY2(onTop != nullptr && onTop->objectName() == name,
                 qPrintable(QStringLiteral("x=%1: %2")
                                .arg(x)
                                .arg(onTop ? onTop->objectName() : QString("nothing"))));
    }
    for (const int x : {from / 15 - 1, to / 15}) {
        QWidget* onTop = window.childAt(x, y);
        QVERIFY(onTop == nullptr || onTop->objectName() != name);
    }
}

void Form1Test::fieldsShowTheirFirstCharacters_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("visibleWidth");
    QTest::newRow("S= at start") << "Text1"
                                 << "S="
                                 << "S" << 7;
    QTest::newRow("123 in an x place") << "Textx1"
                                       << "123"
                                       << "1" << 8;
    QTest::newRow("-100 in a y place") << "Texty2"
                                       << "-100"
                                       << "-1" << 8;
}

void Form1Test::fieldsShowTheirFirstCharacters() {
    // The visible slot of a field with a long text looks exactly like the same field holding
    // only the text's first characters: the view is at the start, not scrolled to the end.
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(int, visibleWidth);
    QLineEdit* edit = Field(field.toLatin1().constData());
    const auto slot = [&](const QString& shown) {
        if (shown == text && field != "Text1") {
            // Written the way the actions write: through a calculation.
            Type("TextX", field.startsWith("Textx") ? text : "0");
            Type("TextY", field.startsWith("Texty") ? text : "0");
            Click("Command1");
        } else if (shown != text) {
            edit->setText(shown);
            edit->setCursorPosition(0);
        }
        return edit->grab(QRect(0, 0, visibleWidth, edit->height())).toImage();
    };
    const QImage whole = slot(text);
    QCOMPARE(edit->text(), text);
    const QImage leading = slot(prefix);
    QCOMPARE(edit->text(), prefix);
    QCOMPARE(whole, leading);
}

void Form1Test::exitCaptionReadsDownwards() {
    auto* exit = Find<QPushButton>("Command3");
    QCOMPARE(exit->text(), "ВЫХОД");
    const QStringList lines = ui::WrapCaption(exit->text(), exit->fontMetrics(), 17);
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join('|')));
    QCOMPARE(lines.join(QString()), "ВЫХОД");
    for (const QString& line : lines) {
        QVERIFY(exit->fontMetrics().horizontalAdvance(line) <= 17 || line.size() == 1);
    }
    QCOMPARE(ui::WrapCaption("Подсчитать", Find("Command1")->fontMetrics(), 113),
             QStringList{"Подсчитать"});
    QCOMPARE(ui::WrapCaption("один два три", exit->fontMetrics(), 1000),
             QStringList{"один два три"});
    const int narrow = exit->fontMetrics().horizontalAdvance("один два") - 1;
    QCOMPARE(ui::WrapCaption("один два три", exit->fontMetrics(), narrow),
             (QStringList{"один", "два три"}));
}

void Form1Test::exitCaptionIsPaintedInStackedLines() {
    // What the button paints, not only how the caption wraps: on one line ВЫХОД would be cut
    // to «ЫХО» by the narrow button.
    auto* exit = Find<QPushButton>("Command3");
    const QImage shown = exit->grab().toImage();
    const QRect inside = exit->rect().adjusted(1, 1, -1, -1); // within the frame
    const ink::Reading caption = ink::Read(shown, inside);
    const QString seen = QStringLiteral("%1 lines in %2,%3 %4x%5")
                             .arg(caption.lines)
                             .arg(caption.box.x())
                             .arg(caption.box.y())
                             .arg(caption.box.width())
                             .arg(caption.box.height());
    QVERIFY2(caption.contrast >= 4.5, qPrintable(seen));
    QVERIFY2(caption.lines >= 3, qPrintable(seen));
    QVERIFY2(caption.box.left() > inside.left() && caption.box.right() < inside.right(),
             qPrintable(seen));
    QVERIFY2(caption.box.height() >= 3 * exit->fontMetrics().ascent(), qPrintable(seen));
}

void Form1Test::background() {
    QWidget& window = program_->Window();
    const QImage shown = window.grab().toImage();
    const QImage wallpaper = ui::MakeWallpaper(QSize(166, 168));
    // Drawn at its natural size from the top-left corner: where no control stands, the window
    // shows the wallpaper's own pixels.
    for (const QPoint at : {QPoint(0, 0), QPoint(3, 5), QPoint(140, 164), QPoint(165, 167),
                            QPoint(60, 30), QPoint(130, 100)}) {
        QVERIFY(window.childAt(at) == nullptr);
        QCOMPARE(shown.pixel(at), wallpaper.pixel(at));
    }
    qint64 sum = 0;
    for (int y = 0; y < wallpaper.height(); ++y) {
        for (int x = 0; x < wallpaper.width(); ++x) {
            sum += qGray(wallpaper.pixel(x, y));
        }
    }
    QVERIFY(sum / (wallpaper.width() * wallpaper.height()) > 235);
}

void Form1Test::tabCycle() {
    QCOMPARE(QApplication::focusWidget(), Field("TextX"));
    const QStringList order = {"TextY", "Command1", "Command2", "Command3", "TextX", "TextY"};
    for (const QString& next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    for (const char* previous : {"TextX", "Command3"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), previous);
    }
    // A click on a disabled field or a label takes no focus and runs no code.
    QTest::mouseClick(Field("Text2"), Qt::LeftButton);
    QTest::mouseClick(Find("Label1"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget()->objectName(), "Command3");
    QVERIFY(!ended_ && !report_);
}

void Form1Test::calculate() {
    Type("TextX", "3");
    Type("TextY", "1");
    Click("Command1");
    QVERIFY(Find<QLabel>("Label2")->isVisible());
    QCOMPARE(Places(), (QStringList{"3", "1", "3", "1"}));
    QCOMPARE(Caption("Label1"), "14");
    QCOMPARE(Field("TextX")->text(), "3");
    QVERIFY(!report_ && !ended_);
}

void Form1Test::secondCalculateReplacesPrevious() {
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

void Form1Test::clearRestoresStart() {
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
    // A mouse click may move the focus to the button; the handler itself moves none.
    QVERIFY(QApplication::focusWidget() == focused ||
            QApplication::focusWidget() == Find("Command2"));
    // And the window looks exactly as it did at start.
    auto fresh = std::make_unique<runtime::Program>(
        app::Formulon(), [](QWidget&, const runtime::RuntimeError&) {}, [](int) {});
    for (const char* name : {"Text1", "Textx1", "Texty1", "Textx2", "Texty2", "Label1"}) {
        QWidget* now = Find(name);
        QWidget* start = fresh->Window().findChild<QWidget*>(name);
        QCOMPARE(now->grab().toImage(), start->grab().toImage());
    }
}

void Form1Test::clearThenCalculateShowsZeros() {
    Click("Command2");
    Click("Command1");
    QCOMPARE(Places(), (QStringList{"0", "0", "0", "0"}));
    QCOMPARE(Caption("Label1"), "0");
    QVERIFY(Find<QLabel>("Label2")->isVisible());
}

void Form1Test::enterAndEscapeDoNothing() {
    Type("TextX", "3");
    Type("TextY", "1");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(Field("TextY"), key);
        QTest::keyClick(&program_->Window(), key);
    }
    QVERIFY(!Find<QLabel>("Label2")->isVisible());
    QCOMPARE(Places(), (QStringList{"x", "y", "x", "y"}));
    QVERIFY(!ended_ && !report_);
    QVERIFY(program_->Window().isVisible());
}

void Form1Test::overflowInFormulaIsReported() {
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

void Form1Test::overflowReadingXIsReportedBeforeSEquals() {
    Type("TextX", "40000");
    Click("Command1");
    QVERIFY(report_.has_value());
    QCOMPARE(report_->error, "Переполнение");
    QVERIFY(!report_->label2Visible);
    QCOMPARE(ended_, std::optional<int>(runtime::ExitRuntimeError));
}

void Form1Test::hostileTextsPasted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("place"); // empty: the overflow is reported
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

void Form1Test::hostileTextsPasted() {
    // Pasted into both fields, so that x = y and S = 0 whenever the text reads in range.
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

void Form1Test::longTextsAreReadWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("place"); // empty: the overflow is reported
    QTest::newRow("40000 characters, last a digit") << QString(39999, '0') + "7"
                                                    << "7";
    QTest::newRow("1000000 characters, last a digit") << QString(999999, '0') + "7"
                                                      << "7";
    QTest::newRow("1000000 characters worth 10^9") << QString(999990, '0') + "1000000000"
                                                   << "";
}

void Form1Test::longTextsAreReadWhole() {
    // Pasted into TextX with TextY empty: x is the text's number and y is 0.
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

void Form1Test::cursorBlinksUnlessTheTextIsVeryLong_data() {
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
// at a cost; there its cursor stays on. The text stays whole either way.
void Form1Test::cursorBlinksUnlessTheTextIsVeryLong() {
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
    QTest::qWait(200); // the repaints the paste and the focus cause
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    focused->installEventFilter(&paints);
    QTest::qWait(1300);
    focused->removeEventFilter(&paints);
    QCOMPARE(paints.count > 0, blinks);
    QCOMPARE(x->text().size(), deleted ? 0 : length);
}

void Form1Test::exitEnds() {
    Type("TextX", "3");
    Click("Command1");
    Click("Command3");
    QCOMPARE(ended_, std::optional<int>(runtime::ExitNormal));
    QVERIFY(!report_);
    // No handler runs after Exit.
    Click("Command2");
    QCOMPARE(Caption("Label1"), "18");
}

void Form1Test::reportIsRussianMessageBoxOwnedByWindow() {
    QString text;
    QString informative;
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
            title = box->windowTitle();
            buttons = box->standardButtons();
            icon = box->icon();
            owner = box->parentWidget();
            modal = box->isModal();
            box->accept();
        }
    });
    runtime::ShowFatalReport(program_->Window(), runtime::OverflowError());
    // The whole sentences, full stops included.
    QCOMPARE(text, "Ошибка выполнения: Переполнение.");
    QCOMPARE(informative, "Программа будет закрыта.");
    QCOMPARE(title, program_->Window().windowTitle());
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(owner, &program_->Window());
    QVERIFY(modal);
}

void Form1Test::toolkitTextsAreRussian() {
    // Whatever the locale: the test runs under C.UTF-8 or whatever ctest was given.
    std::unique_ptr<QMenu> menu(Field("TextX")->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
    }
    QVERIFY2(texts.contains("&Копировать") && texts.contains("В&ставить"),
             qPrintable(texts.join(", ")));
}

void Form1Test::accessibleNames() {
    const auto text = [](QWidget* widget, QAccessible::Text kind) {
        return QAccessible::queryAccessibleInterface(widget)->text(kind);
    };
    QCOMPARE(text(Field("TextX"), QAccessible::Name), "Введите X");
    QCOMPARE(text(Field("TextY"), QAccessible::Name), "Введите Y");
    QCOMPARE(text(Field("TextX"), QAccessible::Description), "S=(2*x+y)*(x-y)");
    QCOMPARE(text(Find("Command3"), QAccessible::Name), "ВЫХОД");
    QCOMPARE(text(Find("Label1"), QAccessible::Description), "Значение S");
    QCOMPARE(text(&program_->Window(), QAccessible::Description), "S=(2*x+y)*(x-y)");
    Type("TextX", "3");
    Type("TextY", "1");
    Click("Command1");
    QCOMPARE(text(Find("Label1"), QAccessible::Name), "14");
    // The description follows the row once the action is done.
    QVERIFY(QTest::qWaitFor(
        [&] { return text(&program_->Window(), QAccessible::Description) == "S=(2*3+1)*(3-1)"; }));
    Click("Command2");
    QVERIFY(QTest::qWaitFor(
        [&] { return text(&program_->Window(), QAccessible::Description) == "S=(2*x+y)*(x-y)"; }));
}

namespace {

// What a screen reader is given to speak. Before Qt 6.8 that is a notification being shown,
// which the accessibility bridge passes on as such; the offscreen platform has no bridge, so
// the showing itself is watched.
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

void Form1Test::resultIsAnnounced_data() {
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

void Form1Test::resultIsAnnounced() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, spoken);
    // With the program's own report: a modal message box, closed here as a user would.
    program_ = std::make_unique<runtime::Program>(app::Formulon(), runtime::ShowFatalReport,
                                                  [this](int status) { ended_ = status; });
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
    program_->Window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program_->Window()));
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

void Form1Test::resultCanBeSelectedAndCopied() {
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

void Form1Test::copyTakesOnlyTheSelectedPart_data() {
    QTest::addColumn<int>("start"); // -1: nothing selected
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");
    QTest::newRow("middle") << 1 << 3 << "090";
    QTest::newRow("first digit") << 0 << 1 << "2";
    QTest::newRow("last two") << 3 << 2 << "00";
    QTest::newRow("nothing selected: the whole result") << -1 << 0 << "20900";
}

void Form1Test::copyTakesOnlyTheSelectedPart() {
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
    // The fonts and start-up choices the program makes for itself.
    platform::PrepareSession();
    QApplication application(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_form1.moc"
