// SPDX-License-Identifier: GPL-3.0-or-later
// tst_looks checks Form1 in whatever look the desktop asks for. Styles and platform themes are
// chosen from the environment when the process starts, so ctest runs tst_looks once per look.
// FORMULON_LOOK names the look the environment was meant to give, and lookTookEffect() checks
// that it did.
#include "Ink.h"
#include "Layout.h"
#include "WindowFixture.h"
#include "platform/Session.h"
#include "runtime/FatalReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QRect AreaOf(const QString& control) {
    const layout::Control* known = layout::Named(control);
    return known != nullptr ? layout::TextSlot(*known) : QRect();
}

// GtkMapped() tells whether GTK 3 is loaded into this process, as the GTK platform theme loads
// it.
bool GtkMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libgtk-3.so");
}

// Shown is a text drawn in another window of the toolkit's. Shown::text is its name and
// Shown::area is where it lies there.
struct Shown {
    QString text;
    QRect area;
};

// Illegible() reads the contrast of each text from the window drawn four times as large. It
// returns the texts that read below 4.5:1.
QStringList Illegible(QWidget& window, const QList<Shown>& texts) {
    constexpr int scale = 4;
    QImage large(window.size() * scale, QImage::Format_RGB32);
    large.setDevicePixelRatio(scale);
    window.render(&large);
    QStringList faint;
    for (const Shown& shown : texts) {
        const ink::Reading read =
            ink::Read(large, QRect(shown.area.topLeft() * scale, shown.area.size() * scale));
        qInfo("%s: %.2f:1", qPrintable(shown.text), read.contrast);
        if (read.contrast < 4.5) {
            faint.append(QStringLiteral("%1 %2:1").arg(shown.text).arg(read.contrast, 0, 'f', 2));
        }
    }
    return faint;
}

const QStringList disabledFields = {"Text1",  "Text2",  "Textx1", "Text4", "Texty1",
                                    "Text6",  "Text7",  "Textx2", "Text9", "Texty2",
                                    "Text11", "Text12", "Text13"};

} // namespace

class LooksTest : public QObject, protected WindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lookTookEffect();
    void textsReadAndFit_data();
    void textsReadAndFit();
    void disabledFieldsLookAndActDisabled_data();
    void disabledFieldsLookAndActDisabled();
    void messageBoxReads();
    void contextMenuReads();

private:
    void Calculate(const QString& x, const QString& y) {
        Field("TextX")->setText(x);
        Field("TextY")->setText(y);
        Click("Command1");
        // The texts are measured without focus marks or a text cursor, which are not text.
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
    }
    // Read() reads the pixels as shown, for where the ink lies.
    ink::Reading Read(const QString& control) const {
        return ink::Read(Window().grab().toImage(), AreaOf(control));
    }
    // ReadColours() reads the colours text is drawn in from the window drawn four times as
    // large. There every stroke covers whole pixels, while at 1x a thin stroke may cover none.
    ink::Reading ReadColours(const QString& control) const {
        constexpr int scale = 4;
        QWidget& window = Window();
        QImage large(window.size() * scale, QImage::Format_RGB32);
        large.setDevicePixelRatio(scale);
        window.render(&large);
        const QRect area = AreaOf(control);
        return ink::Read(large, QRect(area.topLeft() * scale, area.size() * scale));
    }
};

void LooksTest::init() {
    StartProgram();
    QVERIFY(ActivateWindow());
}

void LooksTest::cleanup() {
    StopProgram();
}

void LooksTest::lookTookEffect() {
    // The test reads the desktop's own choice, before the window pins its look. A look that
    // failed to load (a missing plugin, no display for GTK) would leave the default and prove
    // nothing.
    const QString look = qEnvironmentVariable("FORMULON_LOOK");
    if (look.isEmpty()) {
        QSKIP("FORMULON_LOOK does not name the look the environment asks for");
    }
    const QString style = QApplication::style()->name().toLower();
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128 &&
                      QApplication::palette().color(QPalette::WindowText).lightness() > 128;
    if (look == "default") {
        QCOMPARE(style, "fusion");
        QVERIFY(!dark);
    } else if (look == "gnome") {
        // A GNOME session's dark theme is not taken. The look is Qt's own light one, and no
        // GTK is loaded.
        QCOMPARE(style, "fusion");
        QVERIFY(!dark);
        QVERIFY2(!GtkMapped(), "GTK 3 is loaded although no theme was asked for");
    } else if (look == "gtk-dark") {
        QVERIFY2(dark, "the GTK platform theme gave no dark palette");
        QVERIFY(GtkMapped());
    } else if (look == "adwaita-dark") {
        QCOMPARE(style, "adwaita-dark");
        QVERIFY(dark);
    } else if (look == "windows") {
        QCOMPARE(style, "windows");
    } else {
        QFAIL(qPrintable("unknown look " + look));
    }
    // The window keeps its own style, Fusion, as Command1 shows.
    QCOMPARE(Find("Command1")->style()->name().toLower(), "fusion");
}

void LooksTest::textsReadAndFit_data() {
    QTest::addColumn<bool>("calculated"); // after 123 and 45, or at start
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text"); // whose ink must show whole, or empty to leave it unchecked
    QTest::addColumn<int>("minLines");

    const auto row = [](bool calculated, const char* control, const QString& text,
                        int minLines = 1) {
        QTest::addRow("%s %s", calculated ? "after" : "start", control)
            << calculated << QString::fromLatin1(control) << text << minLines;
    };
    for (const bool calculated : {false, true}) {
        row(calculated, "Text1", "S=");
        row(calculated, "Text2", "(2*");
        row(calculated, "Text4", "+");
        row(calculated, "Text6", ")*");
        row(calculated, "Text7", "(");
        row(calculated, "Text9", "-");
        row(calculated, "Text11", ")");
        // Textx1, Texty1, Textx2 and Texty2 show the first characters of the values, cut by
        // the next fragment.
        for (const char* place : {"Textx1", "Texty1", "Textx2", "Texty2"}) {
            const bool isX = place[4] == 'x';
            row(calculated, place, calculated ? QString() : QString(isX ? "x" : "y"));
        }
        row(calculated, "Text12", "Введите X");
        row(calculated, "Text13", "Введите Y");
        row(calculated, "Command1", "Подсчитать");
        row(calculated, "Command2", "Очистить");
        row(calculated, "Command3", QString(), 3);
    }
    row(true, "TextX", "123");
    row(true, "TextY", "45");
    row(true, "Label2", "S=");
    row(true, "Label1", "22698");
}

void LooksTest::textsReadAndFit() {
    QFETCH(bool, calculated);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(int, minLines);
    if (calculated) {
        Calculate("123", "45");
    }
    const QRect area = AreaOf(control);
    const ink::Reading colours = ReadColours(control);
    const ink::Reading shown = Read(control);
    const QString seen = QStringLiteral("ink #%1 on #%2, %3:1; shown %4,%5 %6x%7, %8 lines")
                             .arg(colours.ink & 0xFFFFFF, 6, 16, QChar('0'))
                             .arg(colours.background & 0xFFFFFF, 6, 16, QChar('0'))
                             .arg(colours.contrast, 0, 'f', 2)
                             .arg(shown.box.x())
                             .arg(shown.box.y())
                             .arg(shown.box.width())
                             .arg(shown.box.height())
                             .arg(shown.lines);
    qInfo("%s: %s", qPrintable(control), qPrintable(seen));
    QVERIFY2(colours.contrast >= 4.5, qPrintable(seen));
    QVERIFY2(shown.lines >= minLines, qPrintable(seen));
    if (minLines > 1) {
        // Stacked lines, none of them cut by the sides.
        QVERIFY2(shown.box.left() > area.left() && shown.box.right() < area.right(),
                 qPrintable(seen));
    }
    if (!text.isEmpty()) {
        // The ink is about as wide as the whole text's glyphs, so nothing is cut off.
        const int glyphs = QFontMetrics(Find(control)->font()).tightBoundingRect(text).width();
        QVERIFY2(shown.box.width() >= glyphs - 3,
                 qPrintable(seen + QStringLiteral(", glyphs %1 wide").arg(glyphs)));
    }
}

void LooksTest::disabledFieldsLookAndActDisabled_data() {
    QTest::addColumn<QString>("field");
    for (const QString& field : disabledFields) {
        QTest::newRow(qPrintable(field)) << field;
    }
}

void LooksTest::disabledFieldsLookAndActDisabled() {
    QFETCH(QString, field);
    Calculate("123", "45");
    auto* edit = Find<QLineEdit>(field);
    QVERIFY(!edit->isEnabled());
    // A greyed field's text is clearly lighter than an input's text, on a light face.
    const ink::Reading greyed = ReadColours(field);
    const ink::Reading input = ReadColours("TextX");
    QVERIFY2(qGray(greyed.ink) - qGray(input.ink) >= 48,
             qPrintable(QStringLiteral("#%1 against #%2")
                            .arg(greyed.ink & 0xFFFFFF, 6, 16)
                            .arg(input.ink & 0xFFFFFF, 6, 16)));
    QVERIFY(qGray(greyed.background) > 200);
    // Neither a click nor typing reaches the field.
    Find("TextY")->setFocus();
    const QString before = edit->text();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, "7");
    QCOMPARE(QApplication::focusWidget(), Find("TextY"));
    QCOMPARE(edit->text(), before);
}

void LooksTest::messageBoxReads() {
    QList<Shown> texts;
    QStringList faint;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box is read as the user sees it, as the active window.
        if (box == nullptr) {
            return;
        }
        box->activateWindow();
        if (!QTest::qWaitFor([box] { return box->isActiveWindow(); })) {
            return;
        }
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                texts.append({label->text(), QRect(label->mapTo(box, QPoint()), label->size())});
            }
        }
        // The buttons are read inside their frames, which are no text.
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            texts.append(
                {button->text(),
                 QRect(button->mapTo(box, QPoint()), button->size()).adjusted(4, 4, -4, -4)});
        }
        faint = Illegible(*box, texts);
        box->accept();
    });
    runtime::ShowFatalReport(Window(), runtime::OverflowError());
    QStringList shown;
    for (const Shown& text : texts) {
        shown.append(text.text);
    }
    QVERIFY2(shown.contains("Ошибка выполнения: Переполнение.") &&
                 shown.contains("Программа будет закрыта."),
             qPrintable(shown.join(" | ")));
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(", ")));
}

void LooksTest::contextMenuReads() {
    auto* field = Find<QLineEdit>("TextX");
    field->setText(QStringLiteral("123"));
    field->selectAll();
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    menu->popup(field->mapToGlobal(QPoint(0, field->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    QList<Shown> texts;
    QStringList captions;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled()) {
            texts.append({action->text(), menu->actionGeometry(action)});
            captions.append(action->text().section(QLatin1Char('\t'), 0, 0).remove('&'));
        }
    }
    // The menu is Russian, from the toolkit's translations. It offers "Cut" and "Copy" with
    // the text selected.
    QVERIFY2(captions.contains("Копировать") && captions.contains("Вырезать"),
             qPrintable(captions.join(", ")));
    const QStringList faint = Illegible(*menu, texts);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(", ")));
}

int main(int argc, char** argv) {
    platform::PrepareSession();
    QApplication application(argc, argv);
    LooksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_looks.moc"
