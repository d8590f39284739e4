// SPDX-License-Identifier: GPL-3.0-or-later
// tst_form1 checks Form1 as the program starts it, on the offscreen platform. It covers its
// controls, their places, texts and fonts, what shows of each, and the focus order.
#include "Ink.h"
#include "Layout.h"
#include "WindowFixture.h"
#include "platform/Session.h"
#include "runtime/RuntimeError.h"
#include "runtime/WindowControls.h"
#include "ui/Background.h"
#include "ui/Form1.h"
#include "ui/Form1Controls.h"
#include "ui/WrappingButton.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <vector>

// Lets a runtime::Control travel inside a QVariant, which is how QTest::addColumn() and QFETCH()
// carry the table values. It has to stand at global scope and ahead of the first data function
// that names the type.
Q_DECLARE_METATYPE(runtime::Control)

namespace {

// The name is converted by its stated length, so it need not end in a NUL.
QString Name(runtime::Control control) {
    return QString::fromUtf8(control.name.data(), qsizetype(control.name.size()));
}

} // namespace

// QtTest runs init() before and cleanup() after every test function and every data row, so a row
// cannot see what an earlier one typed or renamed. A slot ending in _data fills the table for the
// slot of the same name without that ending. The pairing is by name, so both have to be renamed
// together. QObject stays the first base because moc requires it.
class Form1Test : public QObject, protected WindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void window();
    void controlsTheCodeNames_data();
    void controlsTheCodeNames();
    void controlsAreBoundWholeOrNotAtAll_data();
    void controlsAreBoundWholeOrNotAtAll();
    void failedOperationsNameTheControl_data();
    void failedOperationsNameTheControl();
    void startingState_data();
    void startingState();
    void fontsResolveToCyrillicSerif_data();
    void fontsResolveToCyrillicSerif();
    void visibleFragments_data();
    void visibleFragments();
    void fieldsShowTheirFirstCharacters_data();
    void fieldsShowTheirFirstCharacters();
    void exitCaptionReadsDownwards();
    void captionsWrapAtTheirWidth_data();
    void captionsWrapAtTheirWidth();
    void exitCaptionIsPaintedInStackedLines();
    void background();
    void tabCycle();
};

// When a check fails here, QtTest skips the test function of that row. The window has to be active
// because startingState() and tabCycle() ask which widget holds the focus.
void Form1Test::init() {
    StartProgram();
    QVERIFY(ActivateWindow());
}

// A failed QVERIFY or QCOMPARE just returns from the test function, so the program is stopped here
// on that path as well.
void Form1Test::cleanup() {
    StopProgram();
}

void Form1Test::window() {
    QWidget& window = Window();
    QCOMPARE(window.objectName(), "Form1");
    QCOMPARE(window.windowTitle(), "Формулон №1");
    QCOMPARE(window.size(), layout::WindowPixels());
    // Minimum and maximum both equal to the size mean that the window cannot be resized.
    QCOMPARE(window.minimumSize(), layout::WindowPixels());
    QCOMPARE(window.maximumSize(), layout::WindowPixels());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The window has one child a row of layout::controls. startingState() finds each row's
    // child by its name.
    QCOMPARE(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
             qsizetype(layout::controls.size()));
}

void Form1Test::controlsTheCodeNames_data() {
    // The rows are every control the code names, with the name the window's layout gives it
    // and its kind.
    QTest::addColumn<runtime::Control>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // The control's name doubles as the row's tag, so a failure report says which control it
    // concerns.
    const auto row = [](runtime::Control control, const char* name, const char* kind) {
        QTest::newRow(name) << control << name << kind;
    };
    row(ui::Command1, "Command1", "QPushButton");
    row(ui::Command2, "Command2", "QPushButton");
    row(ui::Command3, "Command3", "QPushButton");
    row(ui::TextX, "TextX", "QLineEdit");
    row(ui::TextY, "TextY", "QLineEdit");
    row(ui::Textx1, "Textx1", "QLineEdit");
    row(ui::Textx2, "Textx2", "QLineEdit");
    row(ui::Texty1, "Texty1", "QLineEdit");
    row(ui::Texty2, "Texty2", "QLineEdit");
    row(ui::Label1, "Label1", "QLabel");
    row(ui::Label2, "Label2", "QLabel");
}

// Checks one constant three ways: its own name, its place in ui::form1Controls, and the widget
// that the running program has bound to it.
void Form1Test::controlsTheCodeNames() {
    QFETCH(runtime::Control, control);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(Name(control), name);
    // A control outside this list is refused even when the window has a widget of that name, as
    // the Text1 row of failedOperationsNameTheControl_data() shows.
    QVERIFY(std::ranges::find(ui::form1Controls, control) != ui::form1Controls.end());
    // The control is bound to the window's own child of that name and kind.
    QWidget& widget = program_->Controls().Widget(control);
    QCOMPARE(widget.objectName(), name);
    // The parent is compared as well, so a widget nested inside another child would not pass for
    // the window's own.
    QCOMPARE(widget.parentWidget(), &Window());
    // inherits() also accepts subclasses, so a class derived from QPushButton counts as that kind.
    QVERIFY(widget.inherits(kind.toLatin1().constData()));
}

void Form1Test::controlsAreBoundWholeOrNotAtAll_data() {
    QTest::addColumn<QString>("change"); // to the window: "drop NAME" renames one, "twice NAME"
                                         // gives a second widget its name
    QTest::addColumn<QString>("error");  // empty when the controls are bound
    QTest::newRow("as built") << ""
                              << "";
    QTest::newRow("one left out") << "drop TextY"
                                  << "В окне нет элемента управления TextY";
    QTest::newRow("the last one left out") << "drop Label2"
                                           << "В окне нет элемента управления Label2";
    QTest::newRow("one twice") << "twice Label1"
                               << "Элемент управления Label1 привязан неверно";
}

// Alters a form of its own according to the row, then binds the controls to it and compares the
// message of the exception, if one comes. The fixture's window stays as it is.
void Form1Test::controlsAreBoundWholeOrNotAtAll() {
    QFETCH(QString, change);
    QFETCH(QString, error);
    ui::Form1 form;
    // "twice Label1" splits into the verb "twice" and the name "Label1". The empty change of the
    // first row gives an empty verb, so neither branch below runs and the form is bound as built.
    const QString verb = change.section(' ', 0, 0);
    const QString name = change.section(' ', 1);
    if (verb == "drop") {
        // The widget stays in the form under another name, so a search for the old name finds
        // nothing.
        form.findChild<QWidget*>(name)->setObjectName(name + "Renamed");
    } else if (verb == "twice") {
        // Text1 is a widget the code does not name. Giving it the second name creates a duplicate
        // without also leaving a needed control out.
        form.findChild<QWidget*>("Text1")->setObjectName(name);
    }
    QString thrown;
    try {
        // Construction alone is under test, for the binding is checked there. The object is not
        // used afterwards.
        const runtime::WindowControls controls(form, ui::form1Controls);
    } catch (const runtime::RuntimeError& failure) {
        thrown = QString::fromUtf8(failure.what());
    }
    QCOMPARE(thrown, error);
}

void Form1Test::failedOperationsNameTheControl_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<runtime::Control>("control");
    QTest::addColumn<QString>("error");
    QTest::newRow("text of a label")
        << "text" << ui::Label1
        << "Ошибка обращения к элементу управления Label1 (QLineEdit::text)";
    QTest::newRow("text set on a label")
        << "setText" << ui::Label2
        << "Ошибка обращения к элементу управления Label2 (QLineEdit::setText)";
    QTest::newRow("caption of a field")
        << "caption" << ui::TextX
        << "Ошибка обращения к элементу управления TextX (QLabel::setText)";
    // The message names QLabel::setVisible although the control is a button: showing and hiding is
    // an operation on labels, and any other kind is refused.
    QTest::newRow("a button shown")
        << "visible" << ui::Command1
        << "Ошибка обращения к элементу управления Command1 (QLabel::setVisible)";
    // The last two rows use a control the code does not name, whether the window has a widget
    // of that name or not.
    QTest::newRow("text of a fragment")
        << "text" << runtime::Control{"Text1"} << "В окне нет элемента управления Text1";
    QTest::newRow("a control of no window shown")
        << "visible" << runtime::Control{"Command4"} << "В окне нет элемента управления Command4";
}

void Form1Test::failedOperationsNameTheControl() {
    QFETCH(QString, operation);
    QFETCH(runtime::Control, control);
    QFETCH(QString, error);
    ui::Form1 form;
    // The form is declared before the controls bound to it and therefore outlives them.
    runtime::WindowControls controls(form, ui::form1Controls);
    QString thrown;
    try {
        // The operation is chosen by the row's word. The last branch takes whatever is not matched
        // before it, so a new word in the table needs its own branch or it will run SetVisible().
        if (operation == "text") {
            controls.Text(control);
        } else if (operation == "setText") {
            controls.SetText(control, "1");
        } else if (operation == "caption") {
            controls.SetCaption(control, "1");
        } else {
            controls.SetVisible(control, true);
        }
    } catch (const runtime::RuntimeError& failure) {
        thrown = QString::fromUtf8(failure.what());
    }
    QCOMPARE(thrown, error);
}

void Form1Test::startingState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry"); // in pixels, 15 twips each
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("boldItalic");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("alignment"); // horizontal part, 0 for buttons and labels
    // The switch has no default, so a compiler can warn when a kind is added and not handled. The
    // empty string after it would send such a row into the label branch of startingState().
    const auto kind = [](layout::Kind of) {
        switch (of) {
        case layout::Kind::Field:
            return "field";
        case layout::Kind::Input:
            return "input";
        case layout::Kind::Button:
            return "button";
        case layout::Kind::Label:
            return "label";
        }
        return "";
    };
    // The expected values come from the layout table and not from the window, so the test compares
    // two separate descriptions of each control.
    for (const layout::Control& control : layout::controls) {
        QTest::newRow(control.name)
            << QString::fromLatin1(control.name) << QString::fromLatin1(kind(control.kind))
            << layout::Pixels(control.twips) << QString::fromUtf8(control.text) << control.points
            << control.boldItalic << control.enabled << int(control.alignment);
    }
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
    // This is the family asked for, which need not be the one found on the machine.
    // fontsResolveToCyrillicSerif() checks the latter.
    QCOMPARE(widget->font().family(), "Times New Roman");
    QCOMPARE(widget->font().pointSizeF(), points);
    QCOMPARE(widget->font().bold(), boldItalic);
    QCOMPARE(widget->font().italic(), boldItalic);

    if (kind == "field" || kind == "input") {
        auto* field = qobject_cast<QLineEdit*>(widget);
        QVERIFY(field != nullptr);
        QCOMPARE(field->text(), text);
        // The mask drops the vertical bits, since the table holds the horizontal part alone.
        QCOMPARE(int(field->alignment() & Qt::AlignHorizontal_Mask), alignment);
        // The frame tells the two kinds of line edit apart: an input has one, a plain field has
        // none.
        QCOMPARE(field->hasFrame(), kind == "input");
        QVERIFY(field->isVisible());
        // Holds for every field row, so it proves both that TextX has the focus and that no other
        // field does.
        QCOMPARE(field->hasFocus(), name == "TextX");
    } else if (kind == "button") {
        auto* button = qobject_cast<QPushButton*>(widget);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), text);
        // With neither default nor autoDefault set, Enter pressed elsewhere does not trigger the
        // button. The empty shortcut shows that the caption brings no Alt key with it.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QVERIFY(button->shortcut().isEmpty());
        QVERIFY(button->isVisible());
    } else {
        auto* label = qobject_cast<QLabel*>(widget);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // Label2 is hidden until a calculation shows it, while Label1 is there from the start.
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
    // QFont keeps the request and QFontInfo tells what the system matched to it, so the two are
    // compared further down.
    const QFontInfo resolved(font);
    // The font resolves to Times New Roman itself where installed, else to its
    // metric-compatible Liberation Serif.
    QVERIFY2(resolved.family() == "Times New Roman" || resolved.family() == "Liberation Serif",
             qPrintable(resolved.family()));
    QVERIFY(QFontDatabase::writingSystems(resolved.family()).contains(QFontDatabase::Cyrillic));
    const QFontMetrics metrics(font);
    // The family's claim to support Cyrillic does not cover every character the window needs. The
    // sign № lies outside the Cyrillic block, so each character is looked up by itself.
    for (const QChar letter : QStringLiteral("ВЫХОДПодсчитьЖЯ№")) {
        QVERIFY2(metrics.inFontUcs4(letter.unicode()), qPrintable(QString(letter)));
    }
    // A family found without its bold or italic style would pass the checks above and fail here.
    QCOMPARE(resolved.bold(), font.bold());
    QCOMPARE(resolved.italic(), font.italic());
}

void Form1Test::visibleFragments_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("visible"); // pixels
    // The rows are the fields and labels. Each is partly covered by the next or covers it.
    for (const layout::Control& control : layout::controls) {
        if (control.kind != layout::Kind::Button) {
            QTest::newRow(control.name)
                << QString::fromLatin1(control.name) << layout::VisiblePixels(control);
        }
    }
}

// Walks along one line of pixels and asks the window which child lies on top at each, which tests
// the stacking order as well as the geometry.
void Form1Test::visibleFragments() {
    QFETCH(QString, name);
    QFETCH(QRect, visible);
    QWidget& window = Window();
    // childAt() passes over hidden widgets, and Label2 starts hidden. Unshown, it could neither be
    // found nor cover a neighbour.
    Find<QLabel>("Label2")->show();
    const int y = visible.top() + 5;
    // Every pixel column of the visible range belongs to the field, and the ones just outside
    // it do not.
    for (int x = visible.left(); x <= visible.right(); ++x) {
        QWidget* onTop = window.childAt(x, y);
        QVERIFY2(onTop != nullptr && onTop->objectName() == name,
                 qPrintable(QStringLiteral("x=%1: %2")
                                .arg(x)
                                .arg(onTop ? onTop->objectName() : QString("nothing"))));
    }
    for (const int x : {visible.left() - 1, visible.right() + 1}) {
        QWidget* onTop = window.childAt(x, y);
        // No child at all is fine here, as the window's bare background may begin right beside the
        // field.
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
    // only the text's first characters. The view is at the start, not scrolled to the end.
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(int, visibleWidth);
    QLineEdit* edit = Field(field.toLatin1().constData());
    // Puts a text into the field and returns a picture of its visible slot. For Text1 with its
    // full text neither branch runs, because the field already holds "S=" from the start. Any
    // prefix is set directly.
    const auto slot = [&](const QString& shown) {
        if (shown == text && field != "Text1") {
            // The text is written the way the actions write it, through a calculation.
            Type("TextX", field.startsWith("Textx") ? text : "0");
            Type("TextY", field.startsWith("Texty") ? text : "0");
            Click("Command1");
        } else if (shown != text) {
            edit->setText(shown);
            // setText() leaves the cursor at the end. Moving it to the start puts the view where
            // the long text's view is expected to be.
            edit->setCursorPosition(0);
        }
        return edit->grab(QRect(0, 0, visibleWidth, edit->height())).toImage();
    };
    // The full text has to come first, since Text1 relies on the text it started with and the
    // prefix replaces it.
    const QImage whole = slot(text);
    // Without this check, a calculation that wrote nothing could go unnoticed until the pictures
    // differ.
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
    // Joined without separators, the lines give the caption back, so no letter is lost or doubled
    // by the cuts.
    QCOMPARE(lines.join(QString()), "ВЫХОД");
    for (const QString& line : lines) {
        // A line may be too wide only if it is a single letter, which cannot be cut further.
        QVERIFY(exit->fontMetrics().horizontalAdvance(line) <= 17 || line.size() == 1);
    }
    // The counterpart: on a wide button the same function leaves the caption in one piece.
    QCOMPARE(ui::WrapCaption("Подсчитать", Find("Command1")->fontMetrics(), 113),
             QStringList{"Подсчитать"});
}

// Widths are given as a text plus spare pixels, not as plain numbers, so the rows hold for
// whichever of the accepted fonts is installed.
void Form1Test::captionsWrapAtTheirWidth_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("widest"); // the text as wide as the line, in Command3's font
    QTest::addColumn<int>("spare");      // pixels of the line beyond it
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("wide enough for all") << "один два три"
                                         << "один два три" << 100 << QStringList{"один два три"};
    QTest::newRow("two words exactly as wide as the line")
        << "один два три"
        << "один два" << 0 << QStringList{"один два", "три"};
    // One pixel less than "один два" needs sends "два" to the next line, where "три" joins it. The
    // space at the break belongs to neither line.
    QTest::newRow("a pixel short of them") << "один два три"
                                           << "один два" << -1 << QStringList{"один", "два три"};
    QTest::newRow("a word exactly as wide as the line") << "ВЫХОД"
                                                        << "ВЫХОД" << 0 << QStringList{"ВЫХОД"};
    QTest::newRow("a word cut where its letters exactly fit")
        << "ВЫХОД"
        << "ВЫХО" << 0 << QStringList{"ВЫХО", "Д"};
}

void Form1Test::captionsWrapAtTheirWidth() {
    QFETCH(QString, caption);
    QFETCH(QString, widest);
    QFETCH(int, spare);
    QFETCH(QStringList, lines);
    const QFontMetrics metrics = Find<QPushButton>("Command3")->fontMetrics();
    // The line width is the measured text plus the spare pixels. If "ВЫХО" measured 40, the last
    // row would wrap at 40 and the fifth letter would go to a second line.
    QCOMPARE(ui::WrapCaption(caption, metrics, metrics.horizontalAdvance(widest) + spare), lines);
}

void Form1Test::exitCaptionIsPaintedInStackedLines() {
    // The test checks what Command3 paints, not only how its caption wraps. On one line ВЫХОД
    // would be cut to «ЫХО» by the narrow button.
    auto* exit = Find<QPushButton>("Command3");
    const QImage shown = exit->grab().toImage();
    // The frame is left out so that its lines are not read as part of the caption.
    const QRect inside = exit->rect().adjusted(1, 1, -1, -1); // within the frame
    const ink::Reading caption = ink::Read(shown, inside);
    // Collects what was read from the picture, so that a failure of any check below tells the
    // whole measurement.
    const QString seen = QStringLiteral("%1 lines in %2,%3 %4x%5")
                             .arg(caption.lines)
                             .arg(caption.box.x())
                             .arg(caption.box.y())
                             .arg(caption.box.width())
                             .arg(caption.box.height());
    QVERIFY2(caption.contrast >= 4.5, qPrintable(seen));
    QVERIFY2(caption.lines >= 3, qPrintable(seen));
    // Both comparisons are strict. Ink that reaches the first or last column inside the frame may
    // be a letter cut off by the edge.
    QVERIFY2(caption.box.left() > inside.left() && caption.box.right() < inside.right(),
             qPrintable(seen));
    // Guards against lines painted over one another: with an ascent of 14 pixels the ink has to be
    // at least 42 high.
    QVERIFY2(caption.box.height() >= 3 * exit->fontMetrics().ascent(), qPrintable(seen));
}

void Form1Test::background() {
    QWidget& window = Window();
    const QImage shown = window.grab().toImage();
    const QImage wallpaper = ui::MakeWallpaper(layout::WindowPixels());
    // The wallpaper is drawn at its natural size from the top-left corner. Where no control
    // stands, the window shows the wallpaper's own pixels.
    for (const QPoint at : {QPoint(0, 0), QPoint(3, 5), QPoint(140, 164), QPoint(165, 167),
                            QPoint(60, 30), QPoint(130, 100)}) {
        // Makes sure that the point is bare before its colour is compared, so a control moved over
        // it fails here with a clear cause.
        QVERIFY(window.childAt(at) == nullptr);
        QCOMPARE(shown.pixel(at), wallpaper.pixel(at));
    }
    // The sum can reach 255 for each pixel, which a 32-bit int holds for about 8.4 million pixels.
    qint64 sum = 0;
    for (int y = 0; y < wallpaper.height(); ++y) {
        for (int x = 0; x < wallpaper.width(); ++x) {
            sum += qGray(wallpaper.pixel(x, y));
        }
    }
    // The integer division rounds down, so the mean grey has to reach 236 of 255: a mean of 235.9
    // becomes 235 and fails. This keeps the wallpaper light.
    QVERIFY(sum / (wallpaper.width() * wallpaper.height()) > 235);
}

void Form1Test::tabCycle() {
    QCOMPARE(QApplication::focusWidget(), Field("TextX"));
    // The list runs past the last button back to TextX and on to TextY, which shows that the cycle
    // closes. The disabled fields do not appear in it.
    const QStringList order = {"TextY", "Command1", "Command2", "Command3", "TextX", "TextY"};
    for (const QString& next : order) {
        // The key goes to whichever widget has the focus at that moment, so each step starts from
        // the result of the one before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // The forward loop ended on TextY. One step back gives TextX, and the next wraps around to
    // Command3.
    for (const char* previous : {"TextX", "Command3"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), previous);
    }
    // A click on a disabled field or a label takes no focus and runs no code.
    QTest::mouseClick(Field("Text2"), Qt::LeftButton);
    QTest::mouseClick(Find("Label1"), Qt::LeftButton);
    // Command3 is where the backward steps ended, so an unchanged name means that neither click
    // moved the focus.
    QCOMPARE(QApplication::focusWidget()->objectName(), "Command3");
    QVERIFY(!ended_ && !reported_);
}

int main(int argc, char** argv) {
    // platform::PrepareSession() makes the fonts and start-up choices the program makes for
    // itself.
    platform::PrepareSession();
    // Created after the session is prepared, because its constructor loads the platform plugin and
    // start-up choices have to be in place by then. It must also exist before the tests build any
    // widget.
    QApplication application(argc, argv);
    Form1Test test;
    // qExec() returns the number of failed checks, so the process ends with 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
