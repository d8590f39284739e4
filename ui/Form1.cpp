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
    // fontconfig resolves the family to a metric-compatible face where it is not installed.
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

    // Designer stores whole point sizes only, and the layout's fonts are 9.75 and 11.25 points.
    setFont(TimesNewRoman(9.75));
    const QFont formula = TimesNewRoman(11.25);
    for (QLineEdit* fragment : FormulaRow()) {
        fragment->setFont(formula);
        connect(fragment, &QLineEdit::textChanged, this, &Form1::FormulaChanged);
    }
    DescribeFormula();
    ui_->Command2->setFont(TimesNewRoman(9.75, true));
    ui_->Command3->setFont(TimesNewRoman(11.25, true));

    // The result can be selected with the mouse and copied from its own context menu; the
    // label still never takes the focus.
    auto* copy = new QAction(QStringLiteral("Копировать"), ui_->Label1);
    connect(copy, &QAction::triggered, this, [label = ui_->Label1] {
        QGuiApplication::clipboard()->setText(label->hasSelectedText() ? label->selectedText()
                                                                       : label->text());
    });
    ui_->Label1->addAction(copy);
    ui_->Label1->setContextMenuPolicy(Qt::ActionsContextMenu);

    // A line edit keeps its cursor at the end of a text set on it and scrolls to show it;
    // every field shows its text from the first character instead.
    for (QLineEdit* field : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        field->setCursorPosition(0);
    }
    platform::SteadyCursorOnLongTexts(*this);
}

Form1::~Form1() = default;

std::vector<runtime::ControlBinding> Form1::ControlBindings() const {
    return {{Command1, ui_->Command1}, {Command2, ui_->Command2}, {Command3, ui_->Command3},
            {TextX, ui_->TextX},       {TextY, ui_->TextY},       {Textx1, ui_->Textx1},
            {Textx2, ui_->Textx2},     {Texty1, ui_->Texty1},     {Texty2, ui_->Texty2},
            {Label1, ui_->Label1},     {Label2, ui_->Label2}};
}

void Form1::ActionDone(runtime::Control button, runtime::ActionEnd end) {
    // Queued, as the row's description is: both come once the click is handled.
    if (button == Command1 && end == runtime::ActionEnd::Finished) {
        QMetaObject::invokeMethod(this, &Form1::AnnounceResult, Qt::QueuedConnection);
    }
}

std::array<QLineEdit*, 11> Form1::FormulaRow() const {
    return {ui_->Text1, ui_->Text2,  ui_->Textx1, ui_->Text4,  ui_->Texty1, ui_->Text6,
            ui_->Text7, ui_->Textx2, ui_->Text9,  ui_->Texty2, ui_->Text11};
}

void Form1::FormulaChanged() {
    // An action writes the row's places one after another; the description changes once, when
    // it is done, so that a screen reader never reads a row half written.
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
        DescribeFormula(); // the row first, then its result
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
