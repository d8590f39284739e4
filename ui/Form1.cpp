#include "Form1.h"

#include "Background.h"
#include "ui_Form1.h"

#include <QLineEdit>
#include <QPainter>

namespace ui {

namespace {

QFont TimesNewRoman(qreal points, bool boldItalic = false) {
    // fontconfig resolves the family to a metric-compatible face where it is not installed.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setWeight(boldItalic ? QFont::Bold : QFont::Normal);
    font.setItalic(boldItalic);
    return font;
}

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Form1>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Designer stores whole point sizes only, and the layout's fonts are 9.75 and 11.25 points.
    setFont(TimesNewRoman(9.75));
    const QFont formula = TimesNewRoman(11.25);
    for (QWidget* fragment :
         {ui_->Text1, ui_->Text2, ui_->Textx1, ui_->Text4, ui_->Texty1, ui_->Text6, ui_->Text7,
          ui_->Textx2, ui_->Text9, ui_->Texty2, ui_->Text11}) {
        fragment->setFont(formula);
    }
    ui_->Command2->setFont(TimesNewRoman(9.75, true));
    ui_->Command3->setFont(TimesNewRoman(11.25, true));

    // A line edit keeps its cursor at the end of a text set on it and scrolls to show it;
    // every field shows its text from the first character instead.
    for (QLineEdit* field : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        field->setCursorPosition(0);
    }
}

Form1::~Form1() = default;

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
