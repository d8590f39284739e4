// SPDX-License-Identifier: GPL-3.0-or-later
// tst_locale reads under a locale whose decimal separator is the comma, after the same locale
// set-up the program's QApplication does.
#include "calc/Formula.h"

#include <QCoreApplication>
#include <QTest>

#include <clocale>
#include <cstdlib>

class LocaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsFullStopUnderCommaLocale_data();
    void readsFullStopUnderCommaLocale();
};

void LocaleTest::initTestCase() {
    // QCoreApplication has already adopted the environment's locale, as in the program.
    const std::lconv* conventions = std::localeconv();
    QVERIFY2(conventions != nullptr && conventions->decimal_point[0] == ',',
             "ru_RU.UTF-8 is not in effect: is the locale generated?");
    // std::strtod() proves that a locale-sensitive reader would be fooled here.
    QCOMPARE(std::strtod("2.5", nullptr), 2.0);
}

void LocaleTest::readsFullStopUnderCommaLocale_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5") << QByteArray("2.5") << 2;
    QTest::newRow("3.5") << QByteArray("3.5") << 4;
    QTest::newRow("1,5") << QByteArray("1,5") << 1;
    QTest::newRow("2.6") << QByteArray("2.6") << 3;
    QTest::newRow("-2.5e1") << QByteArray("-2.5e1") << -25;
}

void LocaleTest::readsFullStopUnderCommaLocale() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(int{calc::ReadInteger(text.toStdString())}, expected);
}

int main(int argc, char** argv) {
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QCoreApplication application(argc, argv);
    LocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locale.moc"
