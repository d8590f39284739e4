// SPDX-License-Identifier: GPL-3.0-or-later
// tst_scale checks Form1 at a device pixel ratio of 2 (run with QT_SCALE_FACTOR=2). It expects
// the same layout at twice the size, drawn at the device's own resolution rather than
// enlarged.
#include "Layout.h"
#include "WindowFixture.h"
#include "platform/Session.h"
#include "ui/Background.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

class ScaleTest : public QObject, protected WindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameLayoutTwiceTheSize();
    void wallpaperIsNotEnlarged();
    void textIsDrawnAtDeviceResolution();
};

void ScaleTest::init() {
    StartProgram();
    QVERIFY(QTest::qWaitForWindowExposed(&Window()));
}

void ScaleTest::cleanup() {
    StopProgram();
}

void ScaleTest::sameLayoutTwiceTheSize() {
    QWidget& window = Window();
    QCOMPARE(window.devicePixelRatio(), 2);
    QCOMPARE(window.size(), layout::WindowPixels());
    const QPixmap shown = window.grab();
    QCOMPARE(shown.size(), layout::WindowPixels() * 2);
    for (const char* name : {"Textx1", "Command3"}) {
        QCOMPARE(Find(name)->geometry(), layout::Pixels(layout::Named(name)->twips));
    }
    const QRect place = layout::VisiblePixels(*layout::Named("Textx1"));
    QCOMPARE(window.childAt(place.left() - 1, place.top() + 4)->objectName(), "Text2");
    QCOMPARE(window.childAt(place.left(), place.top() + 4)->objectName(), "Textx1");
}

void ScaleTest::wallpaperIsNotEnlarged() {
    QWidget& window = Window();
    const QImage shown = window.grab().toImage();
    const QImage wallpaper = ui::MakeWallpaper(layout::WindowPixels() * 2);
    // Both device pixels of each logical one show the wallpaper's own device pixels.
    for (const QPoint at : {QPoint(1, 1), QPoint(3, 5), QPoint(140, 164), QPoint(60, 30)}) {
        QVERIFY(window.childAt(at) == nullptr);
        for (const QPoint device : {at * 2, at * 2 + QPoint(1, 0), at * 2 + QPoint(0, 1)}) {
            QCOMPARE(shown.pixel(device), wallpaper.pixel(device));
        }
    }
}

void ScaleTest::textIsDrawnAtDeviceResolution() {
    // An enlarged 1x picture of Text12 would repeat every pixel in 2 x 2 blocks. Text drawn for
    // the device has edges inside those blocks.
    QWidget* caption = Find("Text12");
    const QImage shown = caption->grab().toImage();
    QCOMPARE(shown.size(), caption->size() * 2);
    int splitBlocks = 0;
    for (int y = 0; y + 1 < shown.height(); y += 2) {
        for (int x = 0; x + 1 < shown.width(); x += 2) {
            const QRgb corner = shown.pixel(x, y);
            if (shown.pixel(x + 1, y) != corner || shown.pixel(x, y + 1) != corner ||
                shown.pixel(x + 1, y + 1) != corner) {
                ++splitBlocks;
            }
        }
    }
    QVERIFY2(splitBlocks > 50, qPrintable(QString::number(splitBlocks)));
}

int main(int argc, char** argv) {
    platform::PrepareSession();
    QApplication application(argc, argv);
    ScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scale.moc"
