// SPDX-License-Identifier: GPL-3.0-or-later
// tst_conversions tests reading a text into a 16-bit integer, rounding and formatting.
#include "calc/Formula.h"
#include "runtime/Conversions.h"
#include "runtime/RuntimeError.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <string>

using calc::ReadInteger;

namespace {

// Follows a text through the conversions in stages. LeadingNumber() takes the number at the start
// of a text as a double, RoundToInt16() brings a double into the 16-bit range or throws, and
// ReadInteger() is checked for the combined result. IntegerText() is the way back to text. Each
// slot ending in _data fills the table for the slot of the same name, and View() passes texts with
// their length, so a NUL inside one reaches the reader.
std::string_view View(const QByteArray& text) {
    return {text.constData(), static_cast<std::size_t>(text.size())};
}

} // namespace

class ConversionsTest : public QObject {
    Q_OBJECT
private slots:
    void leadingNumber_data();
    void leadingNumber();
    void readsInRange_data();
    void readsInRange();
    void overflows_data();
    void overflows();
    void roundsNonFinite();
    void longTexts();
    void formats_data();
    void formats();
};

// The rows fix what counts as a number: blanks, an optional sign, digits with at most one point,
// and an optional exponent. The first character that doesn't fit ends it, and a text with no
// number gives 0 rather than an error.
void ConversionsTest::leadingNumber_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << QByteArray("42") << 42.0;
    QTest::newRow("fraction") << QByteArray("2.5") << 2.5;
    QTest::newRow("no integer part") << QByteArray(".25") << 0.25;
    QTest::newRow("trailing point") << QByteArray("7.") << 7.0;
    QTest::newRow("lone point") << QByteArray(".") << 0.0;
    QTest::newRow("negative") << QByteArray("-12.75x") << -12.75;
    QTest::newRow("plus sign") << QByteArray("+3") << 3.0;
    QTest::newRow("blanks then number") << QByteArray(" \t 7 ") << 7.0;
    // Blanks are skipped before the sign but not after it, so no digit follows the sign and the
    // result is 0.
    QTest::newRow("blank after sign ends it") << QByteArray("- 7") << 0.0;
    QTest::newRow("comma ends it") << QByteArray("1,5") << 1.0;
    QTest::newRow("second point ends it") << QByteArray("1.2.3") << 1.2;
    QTest::newRow("exponent") << QByteArray("1.5e3") << 1500.0;
    QTest::newRow("negative exponent") << QByteArray("25E-1") << 2.5;
    // An exponent counts only if it has a digit. Otherwise the number ends before the e, and 12
    // stands.
    QTest::newRow("exponent without digits") << QByteArray("12e") << 12.0;
    QTest::newRow("exponent sign without digits") << QByteArray("12e+") << 12.0;
    // The C library's strtod() would accept this and the next two spellings, so a reader that
    // handed it the raw text would fail these rows.
    QTest::newRow("hex is not read") << QByteArray("0x1F") << 0.0;
    QTest::newRow("inf is not read") << QByteArray("inf") << 0.0;
    QTest::newRow("nan is not read") << QByteArray("nan") << 0.0;
    QTest::newRow("empty") << QByteArray("") << 0.0;
    // A number too large for a double becomes infinity here without an exception. ReadInteger() is
    // what turns it into an overflow.
    QTest::newRow("huge exponent")
        << QByteArray("1e999") << std::numeric_limits<double>::infinity();
    // The exponent has more digits than a 64-bit integer can hold, so it can't simply be
    // accumulated in one. The sign has to survive as well.
    QTest::newRow("exponent past any counter")
        << QByteArray("-2e99999999999999999999999") << -std::numeric_limits<double>::infinity();
    QTest::newRow("tiny") << QByteArray("1e-999") << 0.0;
    QTest::newRow("tiny with leading zeros") << QByteArray("0.0001e-999") << 0.0;
    // Zero stays zero whatever the exponent, so a large exponent alone must not be taken for
    // infinity.
    QTest::newRow("zero with huge exponent") << QByteArray("0e99999") << 0.0;
    // The literal is split because \034 would be read as one octal escape. The length 5 counts the
    // NUL, which would otherwise end the array at 12.
    QTest::newRow("nul ends it") << QByteArray("12\0"
                                               "34",
                                               5)
                                 << 12.0;
}

void ConversionsTest::leadingNumber() {
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    QCOMPARE(runtime::LeadingNumber(View(text)), expected);
}

void ConversionsTest::readsInRange_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");
    // Halves go to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4. Rounding halves
    // away from zero would give 3 for the first.
    QTest::newRow("2.5 to even 2") << QByteArray("2.5") << 2;
    QTest::newRow("3.5 to even 4") << QByteArray("3.5") << 4;
    QTest::newRow("-2.5 to even -2") << QByteArray("-2.5") << -2;
    QTest::newRow("0.5 to even 0") << QByteArray("0.5") << 0;
    QTest::newRow("1.5 to even 2") << QByteArray("1.5") << 2;
    QTest::newRow("just above half") << QByteArray("2.5000001") << 3;
    QTest::newRow("spaces around") << QByteArray(" 7 ") << 7;
    QTest::newRow("trailing letters") << QByteArray("12abc") << 12;
    QTest::newRow("letters only") << QByteArray("abc") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("comma only") << QByteArray(",") << 0;
    QTest::newRow("decimal comma") << QByteArray("1,5") << 1;
    QTest::newRow("largest") << QByteArray("32767") << 32767;
    // The range is checked on the rounded value. 32767.4999 is above the largest integer but
    // rounds back to it.
    QTest::newRow("rounds down to largest") << QByteArray("32767.4999") << 32767;
    QTest::newRow("smallest") << QByteArray("-32768") << -32768;
    // The tie lies between -32768 and -32769. The even one is in range, so this reads, whereas
    // 32767.5 ties towards the even 32768 and overflows.
    QTest::newRow("half below smallest rounds to even") << QByteArray("-32768.5") << -32768;
    QTest::newRow("minus zero") << QByteArray("-0") << 0;
    QTest::newRow("lone sign") << QByteArray("-") << 0;
    QTest::newRow("two signs") << QByteArray("+-1") << 0;
    QTest::newRow("exponent in range") << QByteArray("3.2767e4") << 32767;
    QTest::newRow("tiny exponent") << QByteArray("5e-400") << 0;
    // Non-ASCII digits are not digits of the rule.
    QTest::newRow("full-width digits") << QByteArray("\xef\xbc\x91\xef\xbc\x92") << 0;
    QTest::newRow("arabic-indic digits") << QByteArray("\xd9\xa3") << 0;
    // The literal is split so that the 5 isn't taken into the hex escape before it. The mark is
    // not a blank, so the number never starts.
    QTest::newRow("right-to-left mark first") << QByteArray("\xe2\x80\x8f"
                                                            "5")
                                              << 0;
    QTest::newRow("emoji after number") << QByteArray("9\xf0\x9f\x98\x80") << 9;
    QTest::newRow("newline ends it") << QByteArray("12\n34") << 12;
}

void ConversionsTest::readsInRange() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    // The braces widen the 16-bit result to int, the type of the expected column, and would not
    // compile if the conversion could lose a value.
    QCOMPARE(int{ReadInteger(View(text))}, expected);
}

void ConversionsTest::overflows_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("half above largest rounds up") << QByteArray("32767.5");
    QTest::newRow("one past largest") << QByteArray("32768");
    QTest::newRow("one past smallest") << QByteArray("-32769");
    // The tie lies between -32769 and -32770, and both are out of range.
    QTest::newRow("half past one below smallest") << QByteArray("-32769.5");
    QTest::newRow("40000") << QByteArray("40000");
    QTest::newRow("-40000") << QByteArray("-40000");
    QTest::newRow("huge exponent") << QByteArray("1e999");
    QTest::newRow("negative huge exponent") << QByteArray("-1e999");
}

void ConversionsTest::overflows() {
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(runtime::OverflowError, ReadInteger(View(text)));
}

void ConversionsTest::roundsNonFinite() {
    // NaN makes every ordered comparison false, so a check for "too small or too large" would let
    // it pass. 1e300 is finite but far outside the range.
    for (const double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e300}) {
        QVERIFY_THROWS_EXCEPTION(runtime::OverflowError, runtime::RoundToInt16(value));
    }
}

void ConversionsTest::longTexts() {
    // A field holds up to 32767 characters. Texts that long read exactly.
    QCOMPARE(int{ReadInteger(std::string(32767, '0'))}, 0);
    // This many nines exceed the largest double, about 1.8e308, and must still end as an overflow.
    QVERIFY_THROWS_EXCEPTION(runtime::OverflowError, ReadInteger(std::string(32767, '9')));
    QCOMPARE(int{ReadInteger("12." + std::string(10000, '0'))}, 12);
    QCOMPARE(int{ReadInteger("2.5" + std::string(10000, '0'))}, 2);
    // ReadInteger() makes the text a double before it rounds it. A digit past a double's
    // precision is lost.
    QCOMPARE(int{ReadInteger("2.5" + std::string(10000, '0') + "1")}, 2);
    // Here the final 1 is within a double's precision, so the value stays above the half and
    // rounds up to 3.
    QCOMPARE(int{ReadInteger("2.50000000000001")}, 3);
    // The 1 stands at decimal place 32001, so the value is 10 to the power 32005 - 32001 = 4.
    // Neither power fits a double alone, so the two have to be combined before scaling.
    QCOMPARE(int{ReadInteger("0." + std::string(32000, '0') + "1e32005")}, 10000);
    QCOMPARE(int{ReadInteger(std::string(32000, '0') + "77")}, 77);
    // 32766 blanks and one digit make a text of the full 32767 characters.
    QCOMPARE(int{ReadInteger(std::string(32766, ' ') + "5")}, 5);
}

void ConversionsTest::formats_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("zero") << 0 << QByteArray("0");
    QTest::newRow("positive") << 14 << QByteArray("14");
    QTest::newRow("negative") << -5 << QByteArray("-5");
    QTest::newRow("largest") << 32767 << QByteArray("32767");
    // The magnitude 32768 doesn't fit in 16 bits, so a formatter that negated the value in its own
    // type would fail here.
    QTest::newRow("smallest") << -32768 << QByteArray("-32768");
}

void ConversionsTest::formats() {
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    // The cast loses nothing, as the table's values all lie within the 16-bit range.
    QCOMPARE(QByteArray::fromStdString(calc::IntegerText(static_cast<std::int16_t>(value))),
             expected);
}

QTEST_APPLESS_MAIN(ConversionsTest)
#include "tst_conversions.moc"
