// Number format codes as a style sheet holds them (KNumberFormat): the first line of the
// input is a value (a number, else a few typical ones), the rest the format code. Every
// code shows some text, the same every time, never more than a bounded amount.

#include "fuzzsupport.h"

#include "xlsx/knumberformat.h"

#include <QLocale>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::inputBytes(data, size);
    const int newline = input.indexOf('\n');
    const QString code = QString::fromUtf8(newline < 0 ? input : input.mid(newline + 1));
    bool ok = false;
    const double first = newline < 0 ? 0 : input.left(newline).trimmed().toDouble(&ok);
    QVector<double> values = {0, -1.5, 0.333333333333, 45000.7512, 2958465.99999, -1e-300, 1e300};
    if (ok)
        values.prepend(first);

    KNumberFormat::Options options;
    options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    for (int system = 0; system < 2; ++system) {
        options.date1904 = system == 1;
        for (double v : values) {
            const QString text = KNumberFormat::format(v, code, options);
            // Digits of the largest double, widened by every "%" a code can hold.
            if (text.size() > 8 * code.size() + 4096)
                fuzz::fail("a format's text grew past its code", code);
            if (KNumberFormat::format(v, code, options) != text)
                fuzz::fail("the same value and code gave another text", code);
        }
    }
    const QString text = KNumberFormat::formatText(QStringLiteral("abc"), code);
    if (text.size() > 3 * code.size() + 3)
        fuzz::fail("a text section grew past its code", code);
    KNumberFormat::isDateFormat(code);
    return 0;
}
