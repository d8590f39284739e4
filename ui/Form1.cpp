// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form1.h"

#include "Background.h"
#include "ClassicLook.h"
#include "platform/Announce.h"
#include "platform/Cursor.h"
#include "ui_Form1.h"

#include <Facts.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>

namespace ui {

namespace {

QFont TimesNewRoman(qreal points, bool boldItalic = false) {
    // fontconfig resolves facts::fontFamily to a metric-compatible face where the family is not
    // installed.
    QFont font(QString::fromLatin1(facts::fontFamily));
    font.setPointSizeF(points);
    font.setWeight(boldItalic ? QFont::Bold : QFont::Normal);
    font.setItalic(boldItalic);
    return font;
}

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Form1>()) {
    ui_->setupUi(this);
    PinClassicLook(*this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Designer stores whole point sizes only. The layout's fonts are 9.75 and 11.25 points, so
    // they are set here.
    setFont(TimesNewRoman(9.75));
    const QFont formula = TimesNewRoman(11.25);
    for (QLineEdit* fragment : FormulaRow()) {
        fragment->setFont(formula);
        connect(fragment, &QLineEdit::textChanged, this, &Form1::FormulaChanged);
    }
    DescribeFormula();
    ui_->Command2->setFont(TimesNewRoman(9.75, true));
    ui_->Command3->setFont(TimesNewRoman(11.25, true));

    // Label1, the result, can be selected with the mouse and copied from its own context menu.
    // The label still never takes the focus.
    auto* copy = new QAction(QStringLiteral("Копировать"), ui_->Label1);
    connect(copy, &QAction::triggered, this, [label = ui_->Label1] {
        QGuiApplication::clipboard()->setText(label->hasSelectedText() ? label->selectedText()
                                                                       : label->text());
    });
    ui_->Label1->addAction(copy);
    ui_->Label1->setContextMenuPolicy(Qt::ActionsContextMenu);

    // A QLineEdit keeps its cursor at the end of a text set on it and scrolls to show it. Every
    // field here shows its text from the first character instead.
    for (QLineEdit* field : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        field->setCursorPosition(0);
    }
    platform::SteadyCursorOnLongTexts(*this);
}

Form1::~Form1() = default;

void Form1::ActionDone(runtime::Control button, runtime::ActionEnd end) {
    // AnnounceResult() is queued, as DescribeFormula() is. Both come once the click is handled.
    if (button == Command1 && end == runtime::ActionEnd::Finished) {
        QMetaObject::invokeMethod(this, &Form1::AnnounceResult, Qt::QueuedConnection);
    }
}

std::array<QLineEdit*, 11> Form1::FormulaRow() const {
    return {ui_->Text1, ui_->Text2,  ui_->Textx1, ui_->Text4,  ui_->Texty1, ui_->Text6,
            ui_->Text7, ui_->Textx2, ui_->Text9,  ui_->Texty2, ui_->Text11};
}

void Form1::FormulaChanged() {
    // An action writes the places of FormulaRow() one after another. The description changes
    // once, when the action is done, so that a screen reader never reads a row half written.
    if (!describing_) {
        describing_ = true;
        QMetaObject::invokeMethod(this, &Form1::DescribeFormula, Qt::QueuedConnection);
    }
}

void Form1::DescribeFormula() {
    describing_ = false;
    QString formula;
    for (const QLineEdit* fragment : FormulaRow()) {
        formula += fragment->text();
    }
    if (formula != accessibleDescription()) {
        setAccessibleDescription(formula);
    }
}

void Form1::AnnounceResult() {
    if (describing_) {
        DescribeFormula(); // the row's description first, then its result
    }
    platform::Announce(*ui_->Label1, ui_->Label2->text() + ui_->Label1->text());
}

void Form1::paintEvent(QPaintEvent* /*event*/) {
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(size()) * ratio).toSize();
    if (wallpaper_.size() != devicePixels) {
        wallpaper_ = MakeWallpaper(devicePixels);
        wallpaper_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), wallpaper_);
}

} // namespace ui
